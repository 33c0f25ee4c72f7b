#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64 into build-windows/ and packs them:
#   build-windows/tolvanic.exe, build-windows/tolvanic-cli.exe,
#   build-windows/tolvanic-<version>-win64.zip and build-windows/tolvanic-<version>-win64-setup.exe
# Installs what it needs first (scripts/install-deps.sh windows). Extra arguments go to CMake's
# configure step.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh windows
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" -DTOLVANIC_WERROR=ON "${launcher[@]}" "$@"
cmake --build build-windows -j"$(nproc)"
(cd build-windows && cpack -C Release -G ZIP -B . >/dev/null && cpack -C Release -G NSIS -B . >/dev/null)
rm -rf build-windows/_CPack_Packages
ls -l build-windows/*.exe build-windows/*.zip
