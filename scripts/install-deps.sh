#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need.
set -euo pipefail
packages=(
  cmake ninja-build g++ ccache pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql
  qt6-charts-dev libqt6opengl6-dev qt6-multimedia-dev qt6-serialport-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsodium-dev libxlsxwriter-dev libzint-dev libzip-dev libfreexl-dev libshp-dev libsqlite3-dev libpcsclite-dev
  postgresql fonts-noto-cjk poppler-utils zbar-tools qt6-translations-l10n python3-openpyxl python3-dbfread python3-nacl
  galculator x11-xserver-utils xdg-utils
  libfprint-2-dev
  socat openssl iproute2
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
