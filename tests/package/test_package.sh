#!/usr/bin/env bash
# Builds the package, installs it, and starts it as a fresh normal user: the working folder lands
# in that user's data folder, the first start runs the component check once (the marker goes),
# and a second start shows its message and, once that is confirmed, asks the first copy to close.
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
command -v xdotool >/dev/null || skip "no xdotool"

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

# Give the first copy time to listen, then start a second one. It tells the user first; the first
# copy stays until that message is confirmed, and ends afterwards.
sleep 2
start_client 2
second=
for _ in $(seq 1 60); do
  second=$(pgrep -u "$user" -x seo-client | grep -vx "$first" | head -n 1)
  [ -n "$second" ] && break
  sleep 0.5
done
[ -n "$second" ] || { cat "$work/client2.log"; fail "second copy did not start"; }

# Each copy has a virtual display of its own; act on the second one's as its user would.
second_env() { tr '\0' '\n' <"/proc/$second/environ" | grep "^$1=" | cut -d= -f2-; }
export DISPLAY XAUTHORITY
DISPLAY=$(second_env DISPLAY)
XAUTHORITY=$(second_env XAUTHORITY)
[ -n "$DISPLAY" ] || fail "second copy has no display"
box=
for _ in $(seq 1 60); do
  box=$(xdotool search --onlyvisible --pid "$second" 2>/dev/null | head -n 1)
  [ -n "$box" ] && break
  kill -0 "$second" 2>/dev/null || break
  sleep 0.5
done
[ -n "$box" ] || { cat "$work/client2.log"; fail "second copy showed no message"; }
sleep 2
kill -0 "$first" 2>/dev/null || fail "the first copy closed before the message was confirmed"

xdotool key --window "$box" Return
for _ in $(seq 1 40); do
  kill -0 "$first" 2>/dev/null || break
  sleep 0.5
done
kill -0 "$first" 2>/dev/null && fail "confirming the second start's message did not close the first copy"
[ ! -f "$folder/setdomain.ini" ] || fail "marker came back"
echo "package: installed, seeded $folder, first copy closed once the second start's message was confirmed"
