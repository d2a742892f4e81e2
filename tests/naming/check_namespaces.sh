#!/usr/bin/env bash
# The namespace rules of CONTRIBUTING.md ("Naming") that the compiler does not check:
# - the classes and structs at global scope are exactly those of its "Global classes" table;
# - each *Statements.h keeps its statements in the namespace named after the file
#   (KeywordStatements.h: keywordsql).
set -uo pipefail
root=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
cd "$root" || exit 1
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files '*.h' '*.cpp' | grep -v '^tests/\|^bench/')
else
  mapfile -t files < <(find . -path './build*' -prune -o -path './tests' -prune -o -path './bench' -prune \
                         -o \( -name '*.cpp' -o -name '*.h' \) -print | sed 's|^\./||')
fi
[ ${#files[@]} -gt 0 ] || { echo "FAIL: no sources found under $root" >&2; exit 1; }
fail=0

found=$(awk -f "$here/global_classes.awk" "${files[@]}" | sort -u)
written=$(grep -E '^  \| [a-z]+/ \| `' CONTRIBUTING.md |
          awk -F'|' '{ folder = $2; gsub(/ /, "", folder); n = split($3, names, ","); for (i = 1; i <= n; i++) {
                         name = names[i]; gsub(/[ `]/, "", name); print folder ": " name } }' | sort -u)
[ -n "$written" ] || { echo "FAIL: CONTRIBUTING.md has no table of global classes" >&2; exit 1; }
if [ "$found" != "$written" ]; then
  echo "FAIL: the classes at global scope differ from CONTRIBUTING.md's table (< in the code, > in the table):" >&2
  diff <(echo "$found") <(echo "$written") | grep '^[<>]' >&2
  echo "A new class goes into its folder's namespace." >&2
  fail=1
fi

statements=0
for f in "${files[@]}"; do
  case "$f" in
    *Statements.h) ;;
    *) continue ;;
  esac
  statements=$((statements + 1))
  stem=$(basename "$f" Statements.h | tr '[:upper:]' '[:lower:]')
  if ! grep -q "^namespace ${stem}sql {" "$f"; then
    echo "FAIL: $f keeps its statements outside namespace ${stem}sql" >&2
    fail=1
  fi
done

[ "$fail" -eq 0 ] || exit 1
echo "namespaces: $(echo "$found" | wc -l) global classes as CONTRIBUTING.md lists them; $statements statement files in their namespaces"
