#!/usr/bin/env bash
# Installs, from Debian 12's own archive, every package the build, the tests and the demo need.
# Does nothing when all of them are present. Runs apt-get as root, or through sudo otherwise.
# docs/packages.md lists why each package is here.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-webengine-dev qt6-webengine-dev-tools libgl-dev
  qtkeychain-qt6-dev qt6-charts-dev libpq-dev unixodbc-dev
  # run time: browser engine, database drivers, Qt's own Chinese texts
  libqt6webenginecore6-bin libqt6sql6-sqlite libqt6sql6-psql libqt6sql6-odbc libqt6charts6
  tdsodbc unixodbc qt6-translations-l10n
  # tests and the stand-in: PostgreSQL server and its pooler; tests: virtual display, fonts for Chinese text, session bus and keyring
  postgresql pgbouncer xvfb xauth fonts-wqy-zenhei dbus-x11 gnome-keyring
  # high availability: monitor, primary and synchronous secondary (scripts/pg-ha.sh, the ha tests)
  postgresql-15-auto-failover pg-auto-failover-cli
  # format and naming checks of the sources
  clang-format clang-tidy
  # package test: answers a message box
  xdotool
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#PACKAGES[@]} packages present"
  exit 0
fi

SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "install-deps: not root and no sudo; install: ${missing[*]}" >&2; exit 1; }
  SUDO=(sudo)
fi

echo "install-deps: installing ${missing[*]}"
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 update
"${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 install -y "${missing[@]}"
