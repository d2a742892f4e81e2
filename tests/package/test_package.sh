#!/usr/bin/env bash
# Builds the package, installs it, and starts it as a fresh normal user: the working folder lands
# in that user's data folder, the first start runs the component check once (the marker goes),
# and a second start asks the first copy to close.
set -uo pipefail
build=$1
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() {
  if [ "${CI:-}" = true ]; then fail "$*"; fi
  echo "SKIP: $*"; exit 77
}

if [ "$(id -u)" -eq 0 ]; then SUDO=(); elif sudo -n true 2>/dev/null; then SUDO=(sudo -n); else
  skip "installing a package needs root or sudo"; fi
command -v xvfb-run >/dev/null || skip "no xvfb-run"

work=$(mktemp -d)
user="seopkg$$"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  pkill -u "$user" 2>/dev/null
  sleep 1
  "${SUDO[@]}" userdel -r "$user" >/dev/null 2>&1
  "${SUDO[@]}" dpkg -r seo-client >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

(cd "$build" && cpack -G DEB -B "$work/pkg" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/pkg/*.deb | head -n 1)
[ -f "$deb" ] || fail "no .deb built"
info=$(dpkg-deb -I "$deb")
grep -q "Depends:.*libqt6sql6-psql" <<<"$info" || fail "package does not declare its drivers"
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y "$deb" >"$work/install.log" 2>&1 \
  || { cat "$work/install.log"; fail "install"; }
[ -x /usr/lib/seo-client/seo-client ] || fail "client not installed"
[ -f /usr/share/applications/seo-client.desktop ] || fail "no desktop entry"
exec_line=$(grep '^Exec=' /usr/share/applications/seo-client.desktop | cut -d= -f2-)

"${SUDO[@]}" useradd -m "$user" || fail "useradd"
home=$(getent passwd "$user" | cut -d: -f6)
folder="$home/.local/share/seo-client"

start_client() {
  "${SUDO[@]}" runuser -u "$user" -- env -i HOME="$home" PATH=/usr/bin:/bin USER="$user" \
    QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu --no-sandbox" \
    xvfb-run -a $exec_line >>"$work/client$1.log" 2>&1 &
  pids+=($!)
}

start_client 1
for _ in $(seq 1 60); do
  [ -f "$folder/general.ini" ] && [ ! -f "$folder/setdomain.ini" ] && break
  sleep 0.5
done
[ -f "$folder/general.ini" ] || { cat "$work/client1.log"; fail "working folder not seeded"; }
[ ! -f "$folder/setdomain.ini" ] || fail "the first start left the marker"
[ "$(stat -c %U "$folder/general.ini")" = "$user" ] || fail "working folder not the user's"
first=$(pgrep -u "$user" -x seo-client | head -n 1)
[ -n "$first" ] || { cat "$work/client1.log"; fail "first copy not running"; }

# Give the first copy time to listen, then start a second one: the first must end.
sleep 2
start_client 2
for _ in $(seq 1 40); do
  kill -0 "$first" 2>/dev/null || break
  sleep 0.5
done
kill -0 "$first" 2>/dev/null && fail "the second start did not close the first copy"
[ ! -f "$folder/setdomain.ini" ] || fail "marker came back"
echo "package: installed, seeded $folder, first copy closed by the second"
