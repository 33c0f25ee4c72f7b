#!/usr/bin/env bash
# The Windows programs under Wine: builds them (scripts/build-windows.sh), then runs each test in
# tests/win32 in a fresh Wine prefix of its own. Needs the Linux build in build/ (the reference
# console, nmea-replay, make-sample and the window's --help): scripts/test.sh makes it.
#   scripts/test-windows.sh [LINUX_BUILD]
set -euo pipefail
cd "$(dirname "$0")/.."
linux_build=$(realpath "${1:-build}")
scripts/build-windows.sh >/dev/null
cmake --build "$linux_build" -j"$(nproc)" --target tolvanic-cli nmea-replay make-sample tolvanic >/dev/null
failed=0
for t in tests/win32/test_*.sh; do
    start=$(date +%s)
    if timeout 900 bash "$t" "$linux_build"; then
        echo "ok   $(basename "$t") ($(( $(date +%s) - start )) s)"
    else
        echo "FAIL $(basename "$t") ($(( $(date +%s) - start )) s)"
        failed=1
    fi
done
exit "$failed"
