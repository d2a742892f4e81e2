#!/usr/bin/env bash
# Runs clang-tidy on the C++ files changed against a base branch, committed or not: each changed
# .cpp, and the .cpp beside each changed header.
#
#   bash scripts/lint.sh [--naming] [--all] [--base main] [-j N] [file.cpp ...]
#
# Without --naming: the repository's .clang-tidy (likely bugs, the analyser, performance, ...),
# about half a minute a file on two cores; not part of CI.
# --naming: only the case rules of CONTRIBUTING.md (.clang-tidy-naming), 3-6 s of processor time a
# file; the test tst_naming runs it on the changed files. --all: every C++ file of the tree (about
# 20 minutes of processor time) in place of the changed ones.
# On the changed files, a finding counts when it lies in a file the change touched: one in a header
# nobody touched (a changed .cpp includes it) is printed, not counted, so that the run answers for
# the change. Named files and --all count every finding.
# Needs a built build/ (bash scripts/build.sh): clang-tidy reads build/compile_commands.json,
# and the files Qt's moc generates must exist. Exits 1 on a finding, 3 when the base branch is
# missing.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

BASE=main
JOBS=1
FILES=()
OWN=()  # the files whose findings count; empty: every finding counts
CONFIG=()
ALL=0
while [ $# -gt 0 ]; do
  case "$1" in
    --base) BASE=$2; shift 2 ;;
    -j) JOBS=$2; shift 2 ;;
    --naming) CONFIG=(--config-file=.clang-tidy-naming); shift ;;
    --all) ALL=1; shift ;;
    -h|--help) sed -n '2,15p' "$0"; exit 0 ;;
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

if [ "$ALL" -eq 1 ]; then
  # Every file the build compiles that the repository keeps (not what the build generates).
  mapfile -t FILES < <(python3 - "$BUILD_DIR/compile_commands.json" "$(pwd)" <<'PY'
import json, os, sys
root = sys.argv[2] + "/"
files = {os.path.relpath(e["file"], root) for e in json.load(open(sys.argv[1]))
         if e["file"].startswith(root)}
print("\n".join(sorted(f for f in files if not f.startswith(("build", "..")))))
PY
)
elif [ ${#FILES[@]} -eq 0 ]; then
  git rev-parse --verify --quiet "$BASE^{commit}" >/dev/null || {
    echo "lint: no branch $BASE to compare against (--base names another)" >&2
    exit 3
  }
  mapfile -t changed < <( { git diff --name-only --diff-filter=ACMR "$(git merge-base "$BASE" HEAD)";
                            git ls-files --others --exclude-standard; } | sort -u)
  for f in "${changed[@]}"; do
    case "$f" in
      *.cpp) FILES+=("$f") ;;
      *.h) [ -f "${f%.h}.cpp" ] && FILES+=("${f%.h}.cpp") ;;
    esac
  done
  [ ${#FILES[@]} -eq 0 ] || mapfile -t FILES < <(printf '%s\n' "${FILES[@]}" | sort -u)
  OWN=("${changed[@]}")
fi
if [ ${#FILES[@]} -eq 0 ]; then
  echo "lint: no changed C++ file against $BASE"
  exit 0
fi

echo "lint: clang-tidy ${CONFIG[*]:-(.clang-tidy)} on ${#FILES[@]} file(s), $JOBS at a time"
out=$(mktemp)
trap 'rm -f "$out"' EXIT
printf '%s\n' "${FILES[@]}" |
  xargs -P "$JOBS" -I{} clang-tidy --quiet "${CONFIG[@]}" -p "$BUILD_DIR" {} 2>/dev/null | tee "$out" || true
findings=$(grep ': warning: \|: error: ' "$out" || true)
untouched=0
if [ ${#OWN[@]} -gt 0 ] && [ -n "$findings" ]; then
  patterns=$(mktemp)
  trap 'rm -f "$out" "$patterns"' EXIT
  printf "$(pwd)/%s:\n" "${OWN[@]}" >"$patterns"
  own=$(printf '%s\n' "$findings" | grep -F -f "$patterns" || true)
  untouched=$(( $(printf '%s\n' "$findings" | grep -c .) - $(printf '%s' "$own" | grep -c . || true) ))
  findings=$own
fi
warnings=$(printf '%s' "$findings" | grep -c . || true)
[ "$untouched" -eq 0 ] || echo "lint: $untouched finding(s) in files this change did not touch (above; not counted)"
echo "lint: $warnings finding(s)"
[ "$warnings" -eq 0 ]
