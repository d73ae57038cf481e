#!/usr/bin/env bash
# Runs every benchmark program of the build once and prints one table: benchmark name, time per
# item and items per second (time per iteration where a benchmark counts no items).
#   scripts/bench.sh [MIN_TIME_SECONDS] [FILTER_REGEX]
# BUILD_DIR selects the build (default build/); build it first (scripts/test.sh or cmake --build).
# MIN_TIME_SECONDS (default 0.5) is the minimum time of each benchmark, a plain number of seconds
# as Google Benchmark 1.7 reads it. FILTER_REGEX restricts the benchmarks (--benchmark_filter).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
min_time=${1:-0.5}
filter=${2:-.}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

shopt -s nullglob
programs=("$build"/bin/*benchmark)
if [ ${#programs[@]} -eq 0 ]; then
  echo "bench.sh: no benchmark program in $build/bin; build the project first" >&2
  exit 1
fi
for program in "${programs[@]}"; do
  name=$(basename "$program")
  # Programs that read data files relative to their folder run where CTest runs them.
  if ! (cd "$build" && "$program" --benchmark_min_time="$min_time" --benchmark_filter="$filter" \
          --benchmark_format=json --benchmark_out="$tmp/$name.json" --benchmark_out_format=json \
          > /dev/null 2> "$tmp/$name.err"); then
    echo "bench.sh: $name failed:" >&2
    cat "$tmp/$name.err" >&2
    exit 1
  fi
done

python3 - "$tmp" <<'EOF'
import glob, json, os, sys

def human_time(seconds):
    for unit, scale in (("s", 1.0), ("ms", 1e-3), ("us", 1e-6), ("ns", 1e-9)):
        if seconds >= scale:
            return "%.3g %s" % (seconds / scale, unit)
    return "%.3g ns" % (seconds / 1e-9)

scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
rows = []
for path in sorted(glob.glob(os.path.join(sys.argv[1], "*.json"))):
    program = os.path.basename(path)[:-5]
    with open(path) as f:
        text = f.read()
    if not text.strip():
        continue  # the filter matched none of its benchmarks
    data = json.loads(text)
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        per_iteration = b["real_time"] * scale[b.get("time_unit", "ns")]
        rate = b.get("items_per_second")
        if rate:
            rows.append((program, b["name"], human_time(1.0 / rate), "%.4g" % rate))
        else:
            rows.append((program, b["name"], human_time(per_iteration) + " /it", "-"))

header = ("program", "benchmark", "time per item", "items per second")
if not rows:
    sys.exit("bench.sh: no benchmark matched")
widths = [max(len(r[i]) for r in rows + [header]) for i in range(4)]
line = "  ".join("%-*s" % (widths[i], header[i]) for i in range(4))
print(line)
print("-" * len(line))
for r in rows:
    print("  ".join("%-*s" % (widths[i], r[i]) for i in range(4)))
EOF
