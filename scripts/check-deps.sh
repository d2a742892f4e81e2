#!/usr/bin/env bash
# Checks that every shared library the built programs and tests load (ldd), plus the Qt plugins and
# helper programs they load at run time, belongs to a Debian package that install-deps.sh brings in
# (its packages and their dependencies, without recommends). Run after a build:
#   bash scripts/check-deps.sh [build-dir]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
BUILD_DIR=${1:-${BUILD_DIR:-build}}

mapfile -t LISTED < <(sed -n '/^PACKAGES=(/,/^)/p' scripts/install-deps.sh | sed -e 's/#.*//' -e 's/PACKAGES=(//' -e 's/)//' | tr ' ' '\n' | sed '/^$/d')
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
  --no-replaces --no-enhances "${LISTED[@]}" 2>/dev/null | grep -v '^ ' | sed 's/:.*//' | sort -u)

files=$(find "$BUILD_DIR" -type f -perm -u+x \( -name 'seo-*' -o -name 'tst_*' -o -name 'bench_*' \) 2>/dev/null)
[ -n "$files" ] || { echo "check-deps: nothing built in $BUILD_DIR" >&2; exit 1; }
runtime="/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so
/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqoffscreen.so
/usr/lib/x86_64-linux-gnu/qt6/plugins/sqldrivers/libqsqlite.so
/usr/lib/x86_64-linux-gnu/qt6/plugins/sqldrivers/libqsqlpsql.so
/usr/lib/x86_64-linux-gnu/qt6/plugins/sqldrivers/libqsqlodbc.so
/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so
/usr/lib/qt6/libexec/QtWebEngineProcess
/usr/bin/xvfb-run
/usr/bin/xauth"

libs=$( { for f in $files $runtime; do [ -e "$f" ] && echo "$f"; ldd "$f" 2>/dev/null | awk '/=> \//{print $3}'; done; } | sort -u)
missing=0
declare -A seen=()
while read -r lib; do
  [ -n "$lib" ] || continue
  case "$lib" in "$BUILD_DIR"/*|*/"$BUILD_DIR"/*) continue ;; esac
  real=$(readlink -f "$lib")
  pkg=$(dpkg -S "$lib" 2>/dev/null | head -n1 | cut -d: -f1 || true)
  [ -n "$pkg" ] || pkg=$(dpkg -S "$real" 2>/dev/null | head -n1 | cut -d: -f1 || true)
  if [ -z "$pkg" ]; then echo "check-deps: $lib belongs to no package"; missing=1; continue; fi
  [ -n "${seen[$pkg]:-}" ] && continue
  seen[$pkg]=1
  if ! grep -qx "$pkg" <<<"$closure"; then
    echo "check-deps: $pkg (for $lib) is not brought in by install-deps.sh"
    missing=1
  fi
done <<<"$libs"
echo "check-deps: ${#seen[@]} packages own what the build loads; listed closure has $(wc -l <<<"$closure") packages"
exit $missing
