#!/usr/bin/env bash
# Installs what is missing, checks the format of the sources, builds everything once with warnings
# as errors and runs every test (benchmarks once, briefly). Then, unless VEXEL_QUICK=1, the
# checks CI runs besides:
#   - the same tests in a second build with AddressSanitizer and UBSan (build-sanitize/); the
#     benchmarks, which time the same code paths the tests cover, are built and run only in the
#     first build;
#   - every fuzz target for VEXEL_FUZZ_SECONDS (default 25) from its corpus, built with clang
#     and libFuzzer (build-fuzz/); an input that crashes is left as crash-* in that build.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# The sources keep the committed .clang-format layout (scripts/format.sh formats them).
"$root/scripts/format.sh" --check
build=${BUILD_DIR:-$root/build}
jobs=$(nproc)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXEL_UNITS= -DVEXEL_WERROR=ON
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600)

if [[ "${VEXEL_QUICK:-0}" == 1 ]]; then
  exit 0
fi

sanitize=${SANITIZE_BUILD_DIR:-$root/build-sanitize}
# Neither the benchmarks nor the nvcc flavour of the GPU units (device code is not instrumented)
# are built here: the tests run the host flavour.
cmake -S "$root" -B "$sanitize" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXEL_UNITS= \
  -DVEXEL_SANITIZE=address,undefined -DVEXEL_BENCHMARKS=OFF -DVEXEL_CUDA=OFF
cmake --build "$sanitize" -j "$jobs"
(cd "$sanitize" &&
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --output-on-failure -j "$jobs" --timeout 2400 -LE benchmark)

fuzz=${FUZZ_BUILD_DIR:-$root/build-fuzz}
cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXEL_UNITS= -DCMAKE_CXX_COMPILER=clang++ \
  -DVEXEL_FUZZ=ON -DVEXEL_FUZZ_SECONDS="${VEXEL_FUZZ_SECONDS:-25}"
cmake --build "$fuzz" --target vexel-fuzz -j "$jobs"
(cd "$fuzz" && ctest -L fuzz --output-on-failure -j "$jobs")
