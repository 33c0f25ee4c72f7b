#!/usr/bin/env bash
# Installs what Tolvanic needs to build, test, package, benchmark and fuzz on Debian 12.
# Idempotent: apt is only asked when a package is missing.
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
  libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool imagemagick openbox x11-utils
  gpsd wsjtx js8call util-linux
  dpkg-dev file lintian appstream desktop-file-utils man-db groff-base bash-completion systemd
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q "${missing[@]}"
fi
