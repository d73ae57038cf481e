#!/usr/bin/env bash
# Runs both pre-mixing stages in BUILD_DIR: stage 1 (jobs/premix-stage1.json) writes the pre-mixed
# pile-up library premixed.vxe from the minimum-bias library (made first when missing), stage 2
# (jobs/premix-stage2.json) adds it to signal events and runs the demo chain (premix.root).
#   scripts/premix.sh [BUILD_DIR] [EVENTS] [PILEUP] [STREAMS]
# Defaults: build, the jobs' own event counts, pile-up 50 (the mean per crossing of stage 1; stage
# 2's pile-up check follows it), the jobs' own stream counts. Both jobs run through the pre-mixing
# test runner (mixing/runner).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
events=${2:-}
pileup=${3:-50}
streams=${4:-}
runner="$build/bin/premixing-test-runner"
if [[ ! -x "$runner" ]]; then
  echo "premix.sh: no $runner: build the tree first" >&2
  exit 2
fi
"$root/scripts/make-minbias.sh" "$build"

# Job files with another pile-up sit beside the originals (their includes are relative) for the run.
variants=()
cleanup() { rm -f "${variants[@]}"; }
trap cleanup EXIT
# Sets `made` to the job file of NAME for the pile-up asked for (not in a subshell, so that the
# copy is recorded for the clean-up).
job() {
  local name=$1
  made="$root/jobs/$name.json"
  [[ "$pileup" == 50 ]] && return
  made=$(mktemp -p "$root/jobs" ".$name-pu$pileup-XXXXXX.json")
  variants+=("$made")
  sed -e "s/\"averageNumber\": 50,/\"averageNumber\": $pileup,/" \
      -e "s/\"allowedPileups\": \[ 50 \]/\"allowedPileups\": [ $pileup ]/" "$root/jobs/$name.json" > "$made"
}
args=(--quiet)
[[ -n "$events" ]] && args+=(--events "$events")
[[ -n "$streams" ]] && args+=(--streams "$streams")

cd "$build"
job premix-stage1
stage1=$made
job premix-stage2
stage2=$made
"$runner" "$stage1" "${args[@]}"
echo "premix.sh: stage 1 wrote $build/premixed.vxe ($(stat -c %s premixed.vxe) bytes)"
"$runner" "$stage2" "${args[@]}"
echo "premix.sh: stage 2 wrote $build/premix.root"
