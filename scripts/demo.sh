#!/usr/bin/env bash
# Sets up, builds and starts Tolvanic fed by the project's sample drive, without a receiver:
# nmea-replay plays data/sample-drive.nmea into a pseudo-terminal that is mapped to COM1, at
# the receiver's pace and with today's time (so that the PC clock error reads close to zero).
#   scripts/demo.sh         the window
#   scripts/demo.sh --cli   the console front end, printing the time, the locator and the
#                           position as they change, until Ctrl-C
# Setting up and building talk on standard error; standard output is the console's alone.
# The demo's files (its settings, the position log, the start-up capture) are kept in a folder of
# its own, named at the start and again at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
{
  scripts/install-deps.sh run
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build -j"$(nproc)" --target tolvanic tolvanic-cli nmea-replay
} >&2

workdir=$(mktemp -d "${TMPDIR:-/tmp}/tolvanic-demo.XXXXXX")
out="$workdir/replay.out"
build/tools/nmea_replay/nmea-replay --loop --now data/sample-drive.nmea >"$out" &
replay=$!
finish() {
  kill "$replay" 2>/dev/null || true
  rm -f "$out"
  echo "the demo's files stay in $workdir" >&2
}
trap finish EXIT
# Ctrl-C reaches the programs too, and they end cleanly; the demo then ends as they did,
# through finish (without this trap the shell could stop in the middle of it).
trap 'exit 0' INT TERM
for _ in $(seq 50); do [ -s "$out" ] && break; sleep 0.1; done
pty=$(head -n 1 "$out")
echo "sample receiver on $pty (COM1); files are written to $workdir and kept there" >&2

if [ "${1:-}" = "--cli" ]; then
  # The console prints a line for each new time, also before the receiver's fix gives a
  # locator; the demo shows only the lines that have one.
  cd "$workdir"
  TOLVANIC_COM1="$pty" TOLVANIC_SETTINGS="$workdir/Belwyn.ini" "$OLDPWD/build/src/cli/tolvanic-cli" --port COM1 --no-log |
    grep --line-buffered -v -e '| GRID:  |' -e '| \.\.\.\. |' || true
  exit 0
fi

# A settings file of its own, so that the demo leaves the user's settings alone. It names COM1
# as the stored port (otherwise a first start closes the port again) and shows the data view.
cat >"$workdir/Belwyn.ini" <<'INI'
[Belwyn]
TolvanicPortNo=COM1
TolvanicPort=1
TolvanicBaud=9600
TolvanicShowData=1
INI
cd "$workdir"
TOLVANIC_COM1="$pty" TOLVANIC_SETTINGS="$workdir/Belwyn.ini" "$OLDPWD/build/src/app/tolvanic" "$@"
