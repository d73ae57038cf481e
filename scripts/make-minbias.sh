#!/usr/bin/env bash
# Writes the minimum-bias pile-up library BUILD_DIR/minbias.vxe with jobs/minbias-library.json,
# once: a library newer than the job file and the event-file library of the build is kept.
#   scripts/make-minbias.sh [BUILD_DIR]    (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
library="$build/minbias.vxe"
if [[ -s "$library" && "$library" -nt "$root/jobs/minbias-library.json" && "$library" -nt "$build/lib/libeventio.so" ]]; then
  exit 0
fi
if [[ ! -x "$build/bin/ptomaine" ]]; then
  echo "make-minbias.sh: no $build/bin/ptomaine: build the tree first" >&2
  exit 2
fi
cd "$build"
"$build/bin/ptomaine" "$root/jobs/minbias-library.json" --quiet
echo "make-minbias.sh: wrote $library ($(stat -c %s "$library") bytes)"
