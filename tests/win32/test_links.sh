#!/usr/bin/env bash
# The links' Windows side under Wine (tests/win32/link_seam.cpp, on the programs' own event
# loop): a source ready at every turn leaves the others, the timers, posted work and the
# window's messages their turn; a UDP flood and a TCP peer that sends without end are read a
# bounded amount per turn; a multicast group is heard and the port's other traffic is not; a
# connection goes to a name's next address, ends with the system's reason and tells nothing
# after close(); COM1, fed as fast as it is read, is read a bounded amount per turn.
#   tests/win32/test_links.sh LINUX_BUILD
source "$(dirname "$0")/wine_env.sh"
: "${1:?usage: test_links.sh LINUX_BUILD}"
exe="$WIN_BUILD/link-seam.exe"
link="$TEST_TMP/ttyGPS"
wine_start --display
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$link" /f >/dev/null
wine_flush
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
cd "$TEST_TMP"

feeder=
trap '[ -n "$feeder" ] && kill "$feeder" 2>/dev/null; wine_cleanup' EXIT
touch flood.go
python3 "$ROOT/tests/win32/share_peer.py" feed flood.pty flood.go "$ROOT/data/sample-drive.nmea" 100000 &
feeder=$!
for _ in $(seq 100); do [ -s flood.pty ] && break; sleep 0.1; done
[ -s flood.pty ] || fail "the feeder did not start"
ln -sfn "$(cat flood.pty)" "$link"

out=$(timeout 120 wine "$exe" loop datagram group stream serial 2>&1) || fail "$out"
echo "$out"
echo "PASS: the links under Wine"
