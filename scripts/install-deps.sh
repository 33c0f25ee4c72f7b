#!/usr/bin/env bash
# Installs on Debian 12 what Tolvanic needs:
#   scripts/install-deps.sh run    building and running the window and the console
#   scripts/install-deps.sh test   that, and what the tests, the package checks, the sanitizer
#                                  builds, the benchmarks and fuzzing need (the default)
#   scripts/install-deps.sh windows
#                                  cross-building the Windows programs and their installer, and
#                                  running them under Wine
# Idempotent: apt is only asked when a package is missing. Runs apt through sudo when not root.
set -euo pipefail
run=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev
)
test=(
  libbenchmark-dev
  clang libclang-rt-14-dev
  xvfb xauth xdotool imagemagick openbox x11-utils
  gpsd gpsd-clients wsjtx js8call util-linux
  dpkg-dev file lintian appstream desktop-file-utils man-db groff-base bash-completion systemd
)
windows=(
  cmake ninja-build g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 nsis zip unzip
  xvfb xauth xdotool imagemagick
)
case "${1:-test}" in
  run) packages=("${run[@]}") ;;
  windows) packages=("${windows[@]}") ;;
  test) packages=("${run[@]}" "${test[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [run|test|windows]" >&2; exit 2 ;;
esac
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
