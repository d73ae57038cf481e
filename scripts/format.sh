#!/usr/bin/env bash
# Formats the C++ sources with the committed .clang-format.
#   scripts/format.sh           formats every tracked C++ file in place
#   scripts/format.sh --check   changes nothing; fails listing the files that differ (CI)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
clang_format=${CLANG_FORMAT:-clang-format}
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "format.sh: $clang_format not found (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
jobs=$(nproc)
list() { git ls-files -z -- '*.h' '*.hh' '*.hpp' '*.cc' '*.cpp' '*.cxx' '*.cu' '*.cuh'; }

case "${1:-}" in
  "")
    list | xargs -0 -r -n 20 -P "$jobs" "$clang_format" --style=file -i
    ;;
  --check)
    # Each difference is reported as "file:line:col: error: ..."; every batch keeps its file names
    # and prints them at once, so that parallel batches do not mix their lines.
    differ=$(list | xargs -0 -r -n 20 -P "$jobs" sh -c '
      out=$("$0" --style=file --dry-run --Werror "$@" 2>&1 >/dev/null || true)
      printf "%s\n" "$out" | sed -n "s/^\([^: ]*\):[0-9]*:[0-9]*: error:.*/\1/p" | sort -u' "$clang_format" | sort -u)
    if [[ -n "$differ" ]]; then
      echo "format.sh: these files differ from the .clang-format layout (run scripts/format.sh):" >&2
      echo "$differ" | sed 's/^/  /' >&2
      exit 1
    fi
    echo "format.sh: $(list | tr -cd '\0' | wc -c) files formatted"
    ;;
  *)
    echo "usage: scripts/format.sh [--check]" >&2
    exit 2
    ;;
esac
