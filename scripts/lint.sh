#!/usr/bin/env bash
# Runs clang-tidy (the repository's .clang-tidy) on the C++ files changed against a base branch,
# committed or not: each changed .cpp, and the .cpp beside each changed header. Not part of CI:
# clang-tidy takes about half a minute a file on two cores.
#
#   bash scripts/lint.sh [--base main] [-j N] [file.cpp ...]
#
# Needs a configured build/ (bash scripts/build.sh): clang-tidy reads build/compile_commands.json,
# and the files Qt's moc generates must exist. Exits 1 when clang-tidy warns.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

BASE=main
JOBS=1
FILES=()
while [ $# -gt 0 ]; do
  case "$1" in
    --base) BASE=$2; shift 2 ;;
    -j) JOBS=$2; shift 2 ;;
    -h|--help) sed -n '2,10p' "$0"; exit 0 ;;
    *) FILES+=("$1"); shift ;;
  esac
done

command -v clang-tidy >/dev/null || {
  echo "lint: clang-tidy is missing (Debian package clang-tidy: sudo apt-get install clang-tidy)" >&2
  exit 2
}
BUILD_DIR=${BUILD_DIR:-build}
[ -f "$BUILD_DIR/compile_commands.json" ] || {
  echo "lint: $BUILD_DIR/compile_commands.json is missing; run bash scripts/build.sh first" >&2
  exit 2
}

if [ ${#FILES[@]} -eq 0 ]; then
  mapfile -t changed < <( { git diff --name-only --diff-filter=ACMR "$(git merge-base "$BASE" HEAD)";
                            git ls-files --others --exclude-standard; } | sort -u)
  for f in "${changed[@]}"; do
    case "$f" in
      *.cpp) FILES+=("$f") ;;
      *.h) [ -f "${f%.h}.cpp" ] && FILES+=("${f%.h}.cpp") ;;
    esac
  done
  [ ${#FILES[@]} -eq 0 ] || mapfile -t FILES < <(printf '%s\n' "${FILES[@]}" | sort -u)
fi
if [ ${#FILES[@]} -eq 0 ]; then
  echo "lint: no changed C++ file against $BASE"
  exit 0
fi

echo "lint: clang-tidy on ${#FILES[@]} file(s), $JOBS at a time"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
printf '%s\n' "${FILES[@]}" |
  xargs -P "$JOBS" -I{} clang-tidy --quiet -p "$BUILD_DIR" {} 2>/dev/null | tee "$out" || true
warnings=$(grep -c ': warning: \|: error: ' "$out" || true)
echo "lint: $warnings finding(s)"
[ "$warnings" -eq 0 ]
