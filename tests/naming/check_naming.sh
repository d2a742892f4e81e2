#!/usr/bin/env bash
# Runs scripts/lint.sh --naming on the files changed against main (SEO_LINT_BASE names another
# branch). Skips when clang-tidy is missing, unless CI=true, and when there is no such branch to
# compare against (a checkout of one commit); fails on any finding.
set -uo pipefail
root=$1
build=$2
if ! command -v clang-tidy >/dev/null; then
  if [ "${CI:-}" = true ]; then echo "FAIL: clang-tidy is not installed" >&2; exit 1; fi
  echo "SKIP: clang-tidy is not installed (Debian package clang-tidy)"; exit 77
fi
cd "$root" || exit 1
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "SKIP: not a git checkout"; exit 77; }
BUILD_DIR=$build bash scripts/lint.sh --naming -j 2 --base "${SEO_LINT_BASE:-main}"
rc=$?
if [ "$rc" -eq 3 ]; then echo "SKIP: no branch ${SEO_LINT_BASE:-main} to compare against"; exit 77; fi
exit "$rc"
