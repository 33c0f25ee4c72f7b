#!/usr/bin/env bash
# Floods under Wine: the window answers while COM1 sends as fast as it is read, and while
# 100,000 WSJT-X datagrams a second reach its WSJT-X port, reading its receiver all the while;
# tolvanic-cli.exe goes on writing its receiver's lines under the same datagram flood. Prints
# what was measured (pings answered within a second, the port's bytes a second, CPU).
#   tests/win32/test_flood.sh LINUX_BUILD
source "$(dirname "$0")/wine_env.sh"
linux_build=$(realpath "${1:?usage: test_flood.sh LINUX_BUILD}")
replay="$linux_build/tools/nmea_replay/nmea-replay"
exe="$WIN_BUILD/tolvanic.exe"
cli="$WIN_BUILD/tolvanic-cli.exe"
probe="$WIN_BUILD/read-controls.exe"
peer="$ROOT/tests/win32/station_peer.py"
sample="$ROOT/data/sample-drive.nmea"
link="$TEST_TMP/ttyGPS"
key='HKCU\Software\Belwyn'
wine_start --display
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$link" /f >/dev/null
for v in TolvanicPortNo=COM1 TolvanicPort=1 TolvanicBaud=4800 TolvanicShowData=1 TolvanicSavePosn=0; do
    wine reg add "$key" /v "${v%%=*}" /t REG_SZ /d "${v#*=}" /f >/dev/null
done
wine_flush
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
cd "$TEST_TMP"
helpers=()
trap 'kill "${helpers[@]}" 2>/dev/null; wine_cleanup' EXIT

wait_for() {
    local seconds=$1; shift
    local end=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.2
    done
}
window_up() { wine "$probe" | grep -q '^caption.Tolvanic 1'; }
window_gone() { ! wine "$probe" state; }
field() { wine "$probe" | tr -d '\r' | awk -F'\t' -v n="$1" '$2 == n { print $3 }'; }
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
written() { awk '/^wchar/ { print $2 }' "/proc/$1/io"; }
free_udp() { python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
# Pings the window ten times, each given a second. A window held by the flood answers none; one
# may come late on a machine busy with other tests' floods.
pings() {
    local answer
    answer=$(wine "$probe" ping 10 | tr -d '\r')
    echo "$1: $answer"
    [[ "$answer" =~ ^answered\ (9|10)\ of\ 10$ ]] || fail "$1: the window $answer pings within a second"
}

# The window on a COM port that sends as fast as it is read.
touch flood.go
python3 "$ROOT/tests/win32/share_peer.py" feed flood.pty flood.go "$sample" 100000 &
feeder=$!
helpers+=("$feeder")
wait_for 10 test -s flood.pty || fail "the feeder did not start"
ln -sfn "$(cat flood.pty)" "$link"
wine "$exe" </dev/null >/dev/null 2>&1 &
window=$!
wait_for 30 window_up || fail "no window"
sleep 2
bytes=$(written "$feeder") ticks=$(cpu_ticks "$window") start=$(date +%s%N)
pings "COM flood"
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
echo "COM flood: $(( ($(written "$feeder") - bytes) * 1000 / elapsed / 1024 )) KiB/s read, window CPU $(( ($(cpu_ticks "$window") - ticks) * 10 * 100 / elapsed )) %"
wine "$probe" close
wait_for 20 window_gone || fail "the window did not close"
kill "$feeder"
rm -f "$link"

# The window with WSJT-X on, its port flooded, its receiver at the recording's pace.
port=$(free_udp)
wine reg add "$key\Station" /v WsjtxEnabled /t REG_SZ /d 1 /f >/dev/null
wine reg add "$key\Station" /v WsjtxAddress /t REG_SZ /d "127.0.0.1:$port" /f >/dev/null
"$replay" "$sample" > pty.txt &
helpers+=("$!")
wait_for 10 test -s pty.txt || fail "nmea-replay did not start"
ln -sfn "$(head -1 pty.txt)" "$link"
wine "$exe" </dev/null >/dev/null 2>&1 &
window=$!
wait_for 30 window_up || fail "no window the second time"
wait_for 20 bash -c "wine '$probe' | grep -q 'Label1.Time: [0-9]'" || fail "the window read nothing from its receiver"
python3 "$peer" flood "$port" 100000 &
flood=$!
helpers+=("$flood")
sleep 2
before=$(field Label1) ticks=$(cpu_ticks "$window") start=$(date +%s%N)
pings "WSJT-X flood"
sleep 2
after=$(field Label1)
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
echo "WSJT-X flood: window CPU $(( ($(cpu_ticks "$window") - ticks) * 10 * 100 / elapsed )) %, time shown went from '$before' to '$after'"
[ "$before" != "$after" ] || fail "the window read no receiver line under the WSJT-X flood"
kill "$flood"
wine "$probe" close
wait_for 20 window_gone || fail "the window did not close the second time"

# The console with WSJT-X on, its port flooded for 20 s, its receiver at the recording's pace.
port=$(free_udp)
wine "$cli" --port COM1 --baud 4800 --wsjtx "127.0.0.1:$port" --json --no-log > cli.out 2> cli.err &
console=$!
helpers+=("$console")
wait_for 20 test -s cli.out || fail "the console read nothing: $(cat cli.err)"
python3 "$peer" flood "$port" 100000 &
flood=$!
helpers+=("$flood")
sleep 1
lines=$(wc -l < cli.out)
sleep 20
lines=$(( $(wc -l < cli.out) - lines ))
echo "WSJT-X flood: the console wrote $lines receiver lines in 20 s"
kill "$flood"
[ "$lines" -ge 20 ] || fail "the console wrote $lines receiver lines in 20 s of a WSJT-X flood"
kill -INT "$console"
wait_for 10 bash -c "! kill -0 $console" || fail "Ctrl-C did not end the console"
echo "PASS: floods under Wine"
