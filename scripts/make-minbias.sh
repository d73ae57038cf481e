#!/usr/bin/env bash
# Writes the minimum-bias pile-up library BUILD_DIR/minbias.vxe with jobs/minbias-library.json,
# once: an existing library is kept (remove it to make a new one).
#   scripts/make-minbias.sh [BUILD_DIR]    (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
if [[ -s "$build/minbias.vxe" ]]; then
  exit 0
fi
if [[ ! -x "$build/bin/ptomaine" ]]; then
  echo "make-minbias.sh: no $build/bin/ptomaine: build the tree first" >&2
  exit 2
fi
cd "$build"
"$build/bin/ptomaine" "$root/jobs/minbias-library.json" --quiet
echo "make-minbias.sh: wrote $build/minbias.vxe ($(stat -c %s "$build/minbias.vxe") bytes)"
