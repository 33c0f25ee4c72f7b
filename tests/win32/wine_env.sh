# Sourced by the Windows tests: a fresh Wine prefix of the test's own in a temporary folder,
# started headless with its services' streams away from the test's pipes, and everything of it
# ended when the test exits. Never ~/.wine.
#   WIN_BUILD: the Windows build folder (default build-windows); TEST_TMP: the test's folder.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
WIN_BUILD=$(realpath "${WIN_BUILD:-$ROOT/build-windows}")
TEST_TMP=$(mktemp -d /tmp/tolvanic-wine.XXXXXX)
export WINEPREFIX="$TEST_TMP/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

wine_cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
    [ -n "${XVFB_PID:-}" ] && kill "$XVFB_PID" 2>/dev/null && wait "$XVFB_PID" 2>/dev/null
    rm -rf "$TEST_TMP"
}
trap wine_cleanup EXIT

# With a display of the test's own when the test shows windows: a prefix first started without
# one can never make a window later.
wine_start() {
    if [ "${1:-}" = "--display" ]; then
        local n
        for n in $(seq 90 130); do
            [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] && continue
            Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
            XVFB_PID=$!
            export DISPLAY=":$n"
            for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
            break
        done
    else
        unset DISPLAY
    fi
    mkdir -p "$WINEPREFIX"
    wineserver -p </dev/null >/dev/null 2>&1
    wine wineboot -i </dev/null >/dev/null 2>&1
}

# A Linux path as the Windows programs take it (Wine's drive Z: is /).
winpath() { local p; p=$(realpath -m "$1"); echo "Z:${p//\//\\}"; }

# Makes the prefix's state reach its files (user.reg), and ends every program of it.
wine_flush() {
    wineserver -k >/dev/null 2>&1 || true
    wineserver -w >/dev/null 2>&1 || true
}

fail() { echo "FAIL: $*" >&2; exit 1; }

# A receiver that is plugged in and sends nothing: a pseudo-terminal held open in the background,
# its slave's path written to FILE. The caller waits for FILE and keeps $! to end it.
mute_pty() {
    python3 -c 'import os, pty, signal, sys, time
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
m, s = pty.openpty()
print(os.ttyname(s), flush=True)
time.sleep(600)' >"$1" &
}
