#!/usr/bin/env bash
# tolvanic-cli.exe under Wine with the station programs, which are stand-ins on the Linux side
# (tests/win32/station_peer.py): WSJT-X over UDP gets the drive's grid as a Location datagram and
# confirms it; JS8Call over TCP gets each grid that held and answers as JS8Call does; the state
# texts on standard error are the Linux console's; Ctrl-C ends the serving with status 0; and
# addresses the links cannot use are refused with status 2; and a live COM port (a
# pseudo-terminal that the Linux build's nmea-replay feeds) drives the links as a replay does.
#   tests/win32/test_station.sh LINUX_BUILD
source "$(dirname "$0")/wine_env.sh"
nmea_replay=$(realpath "${1:?usage: test_station.sh LINUX_BUILD}/tools/nmea_replay/nmea-replay")
exe="$WIN_BUILD/tolvanic-cli.exe"
peer="$ROOT/tests/win32/station_peer.py"
drive=$(winpath "$ROOT/data/sample-drive.nmea")
# COM1 is a link in the test's folder (HKLM\Software\Wine\Ports), read when the prefix starts.
wine_start
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$TEST_TMP/ttyGPS" /f >/dev/null
wine_flush
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
cd "$TEST_TMP"
peers=()
trap 'kill "${peers[@]}" 2>/dev/null; wine_cleanup' EXIT

# Waits up to 30 s until FILE holds a line that is exactly LINE.
wait_for_line() {
    local file=$1 line=$2 n
    for n in $(seq 300); do
        grep -qxF -- "$line" "$file" 2>/dev/null && return 0
        sleep 0.1
    done
    fail "no line '$line' in $file within 30 s: $(cat "$file")"
}

# Ctrl-C (Wine turns SIGINT into the console's Ctrl-C event); fails unless it ends the program
# within 10 s with status 0.
stop_cli() {
    local pid=$1 what=$2 n status=0
    kill -INT "$pid"
    for n in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && fail "$what: Ctrl-C did not end tolvanic-cli.exe"
    wait "$pid" || status=$?
    [ "$status" = 0 ] || fail "$what: Ctrl-C ended it with status $status, not 0"
}

free_port() {
    python3 -c 'import socket,sys; s=socket.socket(socket.AF_INET, getattr(socket, sys.argv[1])); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' "$1"
}

serving="tolvanic-cli: the replay has ended; serving the station programs until Ctrl-C or the console is closed"

# WSJT-X: waiting while the drive is replayed, then its heartbeat gets the grid that held last
# (JN47gj) and its Status confirms it. The console's own output is what it is without it.
port=$(free_port SOCK_DGRAM)
wine "$exe" --replay "$drive" --no-log --wsjtx "127.0.0.1:$port" > wsjtx.out 2> wsjtx.err &
cli=$!
wait_for_line wsjtx.err "$serving"
python3 "$peer" wsjtx "$port" grid.txt || fail "WSJT-X got no Location: $(cat wsjtx.err)"
[ "$(cat grid.txt)" = JN47gj ] || fail "WSJT-X got the grid $(cat grid.txt), not JN47gj"
wait_for_line wsjtx.err "tolvanic-cli: WSJT-X: JN47gj ✓"
stop_cli "$cli" WSJT-X
printf '%s\n' "tolvanic-cli: WSJT-X: waiting" "$serving" "tolvanic-cli: WSJT-X: JN47gj sent" \
    "tolvanic-cli: WSJT-X: JN47gj ✓" > wsjtx.expected
diff wsjtx.expected wsjtx.err || fail "WSJT-X: the state lines differ"
wine "$exe" --replay "$drive" --no-log > plain.out
cmp plain.out wsjtx.out || fail "WSJT-X: standard output differs from a run without it"

# JS8Call: one exchange per grid that held, the last JN47gj, each confirmed.
python3 "$peer" js8call js8.port js8.grids &
js8=$!
peers+=("$js8")
for _ in $(seq 100); do [ -s js8.port ] && break; sleep 0.1; done
[ -s js8.port ] || fail "the JS8Call stand-in did not start"
wine "$exe" --replay "$drive" --no-log --js8call "localhost:$(cat js8.port)" > js8.out 2> js8.err &
cli=$!
wait_for_line js8.err "tolvanic-cli: JS8Call: JN47gj ✓"
stop_cli "$cli" JS8Call
[ "$(head -n 1 js8.err)" = "tolvanic-cli: JS8Call: no grid yet" ] || fail "JS8Call: first state $(head -n 1 js8.err)"
[ "$(tail -n 1 js8.grids)" = JN47gj ] || fail "JS8Call was last sent $(tail -n 1 js8.grids)"
grep -v '^JN47g[ij]$' js8.grids && fail "JS8Call was sent other grids"
grep -c 'JS8Call: JN47gj' js8.err | grep -qx 1 || fail "JS8Call: a state said twice: $(cat js8.err)"

# Nothing listens: not reachable, said once, and the serving goes on.
port=$(free_port SOCK_STREAM)
wine "$exe" --replay "$drive" --no-log --js8call "127.0.0.1:$port" > /dev/null 2> gone.err &
cli=$!
wait_for_line gone.err "tolvanic-cli: JS8Call: not reachable"
wait_for_line gone.err "$serving"
stop_cli "$cli" "not reachable"

# Addresses the links cannot use: refused before anything is read, status 2.
while IFS='|' read -r option address message; do
    status=0
    wine "$exe" --replay "$drive" --no-log "$option" "$address" > /dev/null 2> refused.err || status=$?
    [ "$status" = 2 ] || fail "$option $address: status $status, not 2"
    grep -qxF "tolvanic-cli: $message" refused.err || fail "$option $address: $(cat refused.err)"
done <<'CASES'
--wsjtx|255.255.255.255|the WSJT-X address must not be a broadcast address: '255.255.255.255' would reach every host of the network
--wsjtx|localhost:2237|the WSJT-X address must be an IP address (127.0.0.1, 224.0.0.1 ...), not 'localhost'
--wsjtx|127.1|the WSJT-X address must be an IP address (127.0.0.1, 224.0.0.1 ...), not '127.1'
CASES
# Live: the drive from COM1, the links on the same loop as the port. JS8Call gets JN47gj
# while the port is read, and Ctrl-C ends the reading with status 0.
: > js8.grids
"$nmea_replay" "$ROOT/data/sample-drive.nmea" --fast > feed.txt 2>&1 &
peers+=("$!")
for _ in $(seq 100); do [ -s feed.txt ] && break; sleep 0.1; done
ln -sfn "$(head -n 1 feed.txt)" ttyGPS
wine "$exe" --port COM1 --no-log --js8call "127.0.0.1:$(cat js8.port)" > live.out 2> live.err &
cli=$!
wait_for_line live.err "tolvanic-cli: JS8Call: JN47gj ✓"
stop_cli "$cli" live
[ "$(head -n 1 live.err)" = "tolvanic-cli: JS8Call: no grid yet" ] || fail "live: first state $(head -n 1 live.err)"
[ "$(tail -n 1 js8.grids)" = JN47gj ] || fail "live: JS8Call was last sent $(tail -n 1 js8.grids)"
[ -s live.out ] || fail "live: no lines on standard output"
echo "PASS: station programs under Wine"
