#!/usr/bin/env bash
# Installs what the project needs on a Debian 12 machine. Quick and quiet when all is already there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git ccache lld
  qt6-base-dev qt6-base-private-dev libqt6opengl6-dev qt6-base-dev-tools libgl-dev libxcb1-dev libxcb-xkb-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  unixodbc-dev unixodbc odbcinst libsqliteodbc odbc-postgresql postgresql sqlite3
  fonts-liberation2 fonts-dejavu-core
  xvfb xauth xdotool x11-utils x11-xserver-utils x11-xkb-utils imagemagick poppler-utils time
  openbox xfwm4 dbus
  cups-daemon cups-client libcups2-dev
  clang libclang-rt-14-dev
  libuemf-dev libemf2svg-dev fonts-urw-base35 libfontconfig-dev
  qt6-translations-l10n
  locales python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The tests run in the locale of the program's users, Polish with a decimal comma.
if ! locale -a 2>/dev/null | grep -qix 'pl_PL\.utf-\?8'; then
  echo "setup: generating the pl_PL.UTF-8 locale"
  if grep -q '^# *pl_PL\.UTF-8 UTF-8' /etc/locale.gen; then
    $SUDO sed -i 's/^# *\(pl_PL\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^pl_PL\.UTF-8 UTF-8' /etc/locale.gen; then
    echo 'pl_PL.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  fi
  $SUDO locale-gen >/dev/null
fi
