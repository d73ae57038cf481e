#!/usr/bin/env bash
# Installs what is missing, checks the format of the sources, builds everything once with warnings
# as errors and runs every test (benchmarks once, briefly). Then, unless VEXEL_QUICK=1, the
# checks CI runs besides:
#   - the same tests in a second build with AddressSanitizer and UBSan (build-sanitize/); the
#     benchmarks, which time the same code paths the tests cover, are built and run only in the
#     first build; a test whose only fault is the leak checker's own crash at exit runs once more;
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
# Whether test $1's output in CTest's log $2 shows only the leak checker's own crash: at exit it
# stops every thread to scan memory, and that step now and then fails under load ("LeakSanitizer
# has encountered a fatal error") without saying anything about the program. A report of a leak,
# of an address error or of undefined behaviour is a finding, never such a crash.
checker_crash_only() {
  awk -v t="$1" '
    $0 ~ /^[0-9]+\/[0-9]+ Test: / && substr($0, index($0, " Test: ") + 7) == t { f = 1; next }
    f && index($0, "\"" t "\" end time:") == 1 { f = 0 }
    f && /LeakSanitizer has encountered a fatal error/ { crash = 1 }
    f && /ERROR: AddressSanitizer|ERROR: LeakSanitizer: detected|runtime error:/ { finding = 1 }
    END { exit !(crash && !finding) }' "$2"
}
(export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  cd "$sanitize"
  if ! ctest --output-on-failure -j "$jobs" --timeout 2400 -LE benchmark; then
    # The tests that failed through the checker's crash alone run once more, one at a time; any
    # other failure fails the stage.
    again=()
    while IFS=: read -r _ name; do
      if ! checker_crash_only "$name" Testing/Temporary/LastTest.log; then
        echo "test.sh: $name failed under the sanitizers" >&2
        exit 1
      fi
      again+=("$name")
    done <Testing/Temporary/LastTestsFailed.log
    (( ${#again[@]} > 0 )) || exit 1
    echo "test.sh: the leak checker crashed at the exit of ${again[*]}; running them once more" >&2
    for name in "${again[@]}"; do
      ctest --output-on-failure --timeout 2400 -R "^${name}\$"
    done
  fi)

fuzz=${FUZZ_BUILD_DIR:-$root/build-fuzz}
cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXEL_UNITS= -DCMAKE_CXX_COMPILER=clang++ \
  -DVEXEL_FUZZ=ON -DVEXEL_FUZZ_SECONDS="${VEXEL_FUZZ_SECONDS:-25}"
cmake --build "$fuzz" --target vexel-fuzz -j "$jobs"
(cd "$fuzz" && ctest -L fuzz --output-on-failure -j "$jobs")
