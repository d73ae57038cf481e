#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo job on its built-in defaults.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXEL_UNITS=
cmake --build "$build" -j "$(nproc)" --target ptomaine all
# The demo mixes pile-up from the minimum-bias library, written once.
"$root/scripts/make-minbias.sh" "$build"
cd "$build"
exec "$build/bin/ptomaine" "$root/jobs/demo.json" "$@"
