#!/usr/bin/env bash
# Installs the Debian packages Kovamir needs to build, run and test, when any
# is missing. Uses sudo only when not root.
set -euo pipefail
packages=(
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
  libplist-dev libimobiledevice-dev libusbmuxd-dev usbmuxd libimobiledevice-utils
  libsqlite3-dev sqlite3 libminizip-dev zlib1g-dev libssl-dev
  qtkeychain-qt6-dev libxml2-dev dbus-daemon
  libimobiledevice-dev libusbmuxd-dev usbmuxd libimobiledevice-utils
  libirecovery-1.0-dev idevicerestore
  fonts-dejavu-core fonts-wqy-microhei
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
