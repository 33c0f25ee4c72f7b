#!/usr/bin/env bash
# The receiver shared over TCP by the Windows programs under Wine, read by programs on the Linux
# side (tests/win32/share_peer.py), with COM1 a pseudo-terminal that stays silent until they are
# connected. The console (--share): sixteen programs get the port's lines byte for byte and a
# seventeenth is refused and closed; programs that never read are dropped, said once each,
# while one that reads still gets every byte; a thousand connects and a 20 MB sender leave the
# reader's bytes whole and every place free; an address in use is said and the port is read
# all the same. The window: its station programs' dialog switches the share on and stores it,
# the state line counts the programs connected, each gets the port's lines byte for byte, and
# the next start shares again from what was stored.
#   tests/win32/test_share.sh LINUX_BUILD
source "$(dirname "$0")/wine_env.sh"
: "${1:?usage: test_share.sh LINUX_BUILD}"
exe="$WIN_BUILD/tolvanic.exe"
cli="$WIN_BUILD/tolvanic-cli.exe"
probe="$WIN_BUILD/read-controls.exe"
peer="$ROOT/tests/win32/share_peer.py"
sample="$ROOT/data/sample-drive.nmea"
link="$TEST_TMP/ttyGPS"
key='HKCU\Software\Belwyn'
wine_start --display
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$link" /f >/dev/null
wine_flush
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
cd "$TEST_TMP"
helpers=()
trap 'kill "${helpers[@]}" 2>/dev/null; wine_cleanup' EXIT

# Polls `command` until it succeeds, at most `seconds`.
wait_for() {
    local seconds=$1; shift
    local end=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.2
    done
}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

# A receiver behind COM1 that sends the recording COPIES times once $TEST_TMP/NAME.go exists.
start_feeder() {
    local name=$1 copies=$2
    rm -f "$name.pty"
    python3 "$peer" feed "$name.pty" "$name.go" "$sample" "$copies" &
    helpers+=("$!")
    wait_for 10 test -s "$name.pty" || fail "the feeder $name did not start"
    ln -sfn "$(cat "$name.pty")" "$link"
}

# Programs reading the share at PORT into the folder NAME: COUNT that read, IDLE that do not.
start_readers() {
    local name=$1 port=$2 count=$3 idle=${4:-0}
    mkdir -p "$name"
    python3 "$peer" read "$port" "$name" "$count" "$idle" &
    helpers+=("$!")
    readers=$!
    wait_for 30 test -e "$name/connected" || fail "$name: the readers could not connect to $port"
}

# Waits until each of the files has SIZE bytes, then ends the readers.
collect() {
    local name=$1 size=$2 file
    shift 2
    for file in "$@"; do
        wait_for 60 bash -c "[ \$(stat -c %s '$name/$file') -ge $size ]" ||
            fail "$name/$file: $(stat -c %s "$name/$file") of $size bytes came"
    done
    touch "$name/stop"
    wait "$readers"
}

controls() { wine "$probe" | tr -d '\r'; }
window_up() { wine "$probe" | grep -q '^caption.Tolvanic 1'; }
window_gone() { ! wine "$probe" state; }
state_line() { controls | awk -F'\t' '$1 == "201" { print $3 }'; }

# Ctrl-C (Wine turns SIGINT into the console's Ctrl-C event): the console must end within 10 s
# with status 0.
stop_cli() {
    local pid=$1 what=$2 status=0
    kill -INT "$pid"
    wait_for 10 bash -c "! kill -0 $pid" || fail "$what: Ctrl-C did not end tolvanic-cli.exe"
    wait "$pid" || status=$?
    [ "$status" = 0 ] || fail "$what: Ctrl-C ended it with status $status, not 0"
}

said() { grep -cxF "tolvanic-cli: $2" "$1" || true; }

# Sixteen programs, then a seventeenth that is refused: the sixteen get every line as received
# (the drive's lines end in CR LF), the seventeenth nothing and its connection's end.
size=$(stat -c %s "$sample")
port=$(free_port)
start_feeder limit 1
wine "$cli" --port COM1 --no-log --share "$port" > limit.out 2> limit.err &
pid=$!
wait_for 30 grep -qxF "tolvanic-cli: Shared on 127.0.0.1:$port: no program connected" limit.err ||
    fail "the console does not share: $(cat limit.err)"
start_readers limit "$port" 16 1
wait_for 10 grep -qxF "tolvanic-cli: refused a program: 16 programs already share the receiver" limit.err ||
    fail "the seventeenth was not refused: $(cat limit.err)"
touch limit.go
collect limit "$size" $(printf 'client-%d ' $(seq 0 15))
for n in $(seq 0 15); do
    cmp "limit/client-$n" "$sample" || fail "program $n did not get the port's lines as received"
done
[ -e limit/closed-16 ] && [ ! -s limit/client-16 ] || fail "the seventeenth program was sent lines or kept open"
[ -s limit.out ] || fail "no lines on standard output beside the share"
stop_cli "$pid" "sixteen programs"
# What the Linux console says: the state it starts in, the refusal once, nothing per program.
printf 'tolvanic-cli: %s\n' "Shared on 127.0.0.1:$port: no program connected" \
    "refused a program: 16 programs already share the receiver" | diff - limit.err ||
    fail "the console said other things than the share's state and its refusal"

# Two programs that never read, beside one that does, while the drive comes twenty times: each
# of the two is dropped once its queue is full, said once, having been sent only whole, ordered
# bytes of the drive; the reader gets all of it.
port=$(free_port)
for _ in $(seq 20); do cat "$sample"; done > twenty.nmea
start_feeder slow 20
wine "$cli" --port COM1 --no-log --share "127.0.0.1:$port" > /dev/null 2> slow.err &
pid=$!
wait_for 30 grep -qxF "tolvanic-cli: Shared on 127.0.0.1:$port: no program connected" slow.err || fail "no share: $(cat slow.err)"
start_readers slow "$port" 1 2
touch slow.go
collect slow "$(stat -c %s twenty.nmea)" client-0
cmp slow/client-0 twenty.nmea || fail "the reader beside two idle programs did not get every byte"
dropped="dropped a program that did not keep up with the sentences (64 KiB waiting); it may connect again"
[ "$(said slow.err "$dropped")" = 2 ] || fail "the idle programs were not dropped once each: $(cat slow.err)"
for n in 1 2; do
    [ -e "slow/closed-$n" ] || fail "idle program $n was dropped but left open"
    cmp -n "$(stat -c %s "slow/client-$n")" "slow/client-$n" twenty.nmea || fail "idle program $n got other bytes"
done
stop_cli "$pid" "idle programs"

# Attacks while the drive comes five times: a thousand programs that connect and go, and one
# that sends 20 MB. The reader connected before gets every byte; once they have gone, their
# places are free: fifteen more are taken beside the reader, and only the seventeenth is refused.
port=$(free_port)
for _ in $(seq 5); do cat "$sample"; done > five.nmea
start_feeder attack 5
wine "$cli" --port COM1 --no-log --share "$port" > /dev/null 2> attack.err &
pid=$!
wait_for 30 grep -qxF "tolvanic-cli: Shared on 127.0.0.1:$port: no program connected" attack.err || fail "no share: $(cat attack.err)"
start_readers attack "$port" 1
first=$readers
touch attack.go
attack_start=$(date +%s)
# Wine serves a thousand connections slowly on a loaded machine: the bound says "never hangs".
timeout 180 python3 "$peer" attack "$port" 1000 20000000 || fail "the attacks were not let go within 180 s"
echo "the attacks were let go in $(( $(date +%s) - attack_start )) s"
start_readers after "$port" 15 1
wait_for 10 grep -qF "refused a program" attack.err || fail "the seventeenth beside the attacks' leftovers was not refused"
touch after/stop
wait "$readers"
for n in $(seq 0 14); do
    [ -e "after/closed-$n" ] && fail "program $n after the attacks was refused: the attacks' places were kept"
done
[ -e after/closed-15 ] || fail "the seventeenth after the attacks was kept"
readers=$first
collect attack "$(stat -c %s five.nmea)" client-0
cmp attack/client-0 five.nmea || fail "the reader did not get every byte during the attacks"
stop_cli "$pid" "attacks"

# Another program holds the address: said, and the port is read all the same.
port=$(free_port)
python3 -c 'import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(); print(flush=True); time.sleep(600)' "$port" > holder.txt &
helpers+=("$!")
wait_for 10 test -s holder.txt || fail "nothing holds $port"
start_feeder busy 1
touch busy.go
wine "$cli" --port COM1 --no-log --share "$port" > busy.out 2> busy.err &
pid=$!
wait_for 30 grep -qxF "tolvanic-cli: cannot share the receiver on 127.0.0.1:$port: Address already in use" busy.err ||
    fail "an address in use was not said: $(cat busy.err)"
wait_for 30 test -s busy.out || fail "the port was not read when the share could not listen"
stop_cli "$pid" "address in use"

# The window: COM1 open at 4800 with the data shown (where the state line is), the share's
# address stored and the share still off.
port=$(free_port)
for v in TolvanicPortNo=COM1 TolvanicPort=1 TolvanicBaud=4800 TolvanicShowData=1 TolvanicSavePosn=0; do
    wine reg add "$key" /v "${v%%=*}" /t REG_SZ /d "${v#*=}" /f >/dev/null
done
wine reg add "$key\Station" /v ShareAddress /t REG_SZ /d "127.0.0.1:$port" /f >/dev/null
start_feeder window 1
wine "$exe" </dev/null >/dev/null 2>&1 &
wait_for 30 window_up || fail "no window"
# Its dialog switches the share on (307) and OK (1) stores it as the other station settings are.
wine "$probe" click 200
wait_for 10 wine "$probe" station || fail "the station programs' dialog did not open"
wine "$probe" station 307 1
wait_for 10 bash -c "wine reg query '$key\Station' | grep -Eq 'Share +REG_SZ +1'" ||
    fail "the dialog stored no Share: $(wine reg query "$key\Station" 2>&1)"
stored=$(wine reg query "$key\Station" | tr -d '\r')
grep -Eq "^ +ShareAddress +REG_SZ +127\.0\.0\.1:$port\$" <<<"$stored" || fail "the share's address was not kept: $stored"
start_readers window "$port" 2
wait_for 10 bash -c "[ \"\$(wine '$probe' | tr -d '\r' | awk -F'\t' '\$1 == 201 { print \$3 }')\" = 'Shared on 127.0.0.1:$port: 2 programs connected' ]" ||
    fail "the state line says '$(state_line)'"
touch window.go
collect window "$(stat -c %s "$sample")" client-0 client-1
for n in 0 1; do
    cmp window/client-$n "$sample" || fail "program $n did not get the port's lines as received"
done
wait_for 10 bash -c "[ \"\$(wine '$probe' | tr -d '\r' | awk -F'\t' '\$1 == 201 { print \$3 }')\" = 'Shared on 127.0.0.1:$port: no program connected' ]" ||
    fail "after the programs went the state line says '$(state_line)'"
wine "$probe" close
wait_for 20 window_gone || fail "the window did not close"

# The next start shares at once, from what was stored.
wine "$exe" </dev/null >/dev/null 2>&1 &
wait_for 30 window_up || fail "no window the second time"
start_readers again "$port" 1
wait_for 10 bash -c "wine '$probe' | tr -d '\r' | grep -q 'Shared on 127.0.0.1:$port: 1 program connected'" ||
    fail "the second start does not share: '$(state_line)'"
touch again/stop
wait "$readers"
wine "$probe" close
wait_for 20 window_gone || fail "the window did not close the second time"
echo "PASS: the receiver shared under Wine"
