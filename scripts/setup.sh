#!/usr/bin/env bash
# Installs what the project needs on a Debian 12 machine. Quick and quiet when all is already there.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config git ccache lld
  qt6-base-dev qt6-base-private-dev libqt6opengl6-dev qt6-base-dev-tools libgl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  unixodbc-dev unixodbc odbcinst libsqliteodbc odbc-postgresql postgresql sqlite3
  fonts-liberation2 fonts-dejavu-core
  xvfb xauth xdotool x11-utils imagemagick poppler-utils time
  cups-daemon cups-client libcups2-dev
  clang libclang-rt-14-dev
  libuemf-dev libemf2svg-dev librsvg2-bin libwmf-dev fonts-urw-base35 qt6-svg-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
