#!/usr/bin/env bash
# Fails when a C++ source or header differs from what clang-format makes of it with the
# repository's .clang-format; prints each difference. Tables that the formatter must leave alone
# stand between "// clang-format off" and "// clang-format on".
set -uo pipefail
root=$1
if ! command -v clang-format >/dev/null; then
  if [ "${CI:-}" = true ]; then echo "FAIL: clang-format is not installed" >&2; exit 1; fi
  echo "SKIP: clang-format is not installed"; exit 77
fi
cd "$root" || exit 1
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  mapfile -t files < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
fi
[ ${#files[@]} -gt 0 ] || { echo "FAIL: no sources found under $root" >&2; exit 1; }
clang-format --dry-run --Werror "${files[@]}" || { echo "FAIL: run clang-format -i on the files above" >&2; exit 1; }
echo "format: ${#files[@]} files as .clang-format writes them"
