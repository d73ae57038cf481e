#!/usr/bin/env bash
# Timed comparison (not a test): events per second of pre-mixing stage 2 against one-step mixing
# (the demo job) at the same pile-up, on the full detector, in BUILD_DIR.
#   scripts/premix-bench.sh [BUILD_DIR] [EVENTS] [PILEUP] [STREAMS]     (defaults: build 8 140 8)
# Stage 1 writes a library of EVENTS pre-mixed events first (its time is shown, not compared:
# it is paid once per library, not per signal event).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
events=${2:-8}
pileup=${3:-140}
streams=${4:-8}
"$root/scripts/make-minbias.sh" "$build"
cd "$build"
variants=()
cleanup() { rm -f "${variants[@]}"; }
trap cleanup EXIT
# Sets `made` to a copy of job NAME with the pile-up asked for (beside it: its includes are
# relative), recorded for the clean-up.
variant() {
  made=$(mktemp -p "$root/jobs" ".$1-pu$pileup-XXXXXX.json")
  variants+=("$made")
  sed -e "s/\"averageNumber\": 50,/\"averageNumber\": $pileup,/" \
      -e "s/\"allowedPileups\": \[ 50 \]/\"allowedPileups\": [ $pileup ]/" "$root/jobs/$1.json" > "$made"
}
seconds() {
  local start end
  start=$(date +%s.%N)
  "$build/bin/ptomaine" "$@" --quiet --events "$events" --streams "$streams" > /dev/null
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }' 
}
variant premix-stage1
stage1=$(seconds "$made")
variant premix-stage2
stage2=$(seconds "$made")
variant demo
onestep=$(seconds "$made")
rate() { awk -v n="$events" -v t="$1" 'BEGIN { printf "%.3f", n / t }'; }
printf '%-26s %8s %10s %10s\n' "job (pile-up $pileup)" events seconds events/s
printf '%-26s %8d %10.1f %10s\n' "stage 1 (library, once)" "$events" "$stage1" "$(rate "$stage1")"
printf '%-26s %8d %10.1f %10s\n' "stage 2" "$events" "$stage2" "$(rate "$stage2")"
printf '%-26s %8d %10.1f %10s\n' "one-step mixing (demo)" "$events" "$onestep" "$(rate "$onestep")"
echo "speed-up of stage 2: $(awk -v a="$onestep" -v b="$stage2" 'BEGIN { printf "%.2f", a / b }')"
