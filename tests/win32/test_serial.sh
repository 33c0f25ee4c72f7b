#!/usr/bin/env bash
# tolvanic-cli.exe reading COM1 under Wine, COM1 being a pseudo-terminal that nmea-replay feeds
# (HKLM\Software\Wine\Ports maps COM1 to a link in the test's folder, the link leads to the
# pseudo-terminal): the JSON equals the Linux console's on the same feed, clock field aside;
# --list-ports lists COM1; a pulled device is reported once and read again when it is back;
# Ctrl-C ends it with status 0 and the output flushed; a port that another program holds is
# refused as in use; a silent port, open or lost, costs no CPU; a port that sends nothing from
# its opening on is said once; what Windows lacks is refused.
#   tests/win32/test_serial.sh LINUX_BUILD

# Wine as a user runs it: root's CAP_SYS_ADMIN would open a device that another program holds
# exclusively (TIOCEXCL), and the port would never be in use.
if [ "$(id -u)" = 0 ] && [ -z "${TOLVANIC_TEST_UNPRIVILEGED:-}" ] && setpriv --bounding-set=-sys_admin true 2>/dev/null; then
    TOLVANIC_TEST_UNPRIVILEGED=1 exec setpriv --bounding-set=-sys_admin bash "$0" "$@"
fi

source "$(dirname "$0")/wine_env.sh"
linux_build=$(realpath "${1:?usage: test_serial.sh LINUX_BUILD}")
linux_cli="$linux_build/src/cli/tolvanic-cli"
nmea_replay="$linux_build/tools/nmea_replay/nmea-replay"
exe="$WIN_BUILD/tolvanic-cli.exe"
sample="$ROOT/data/sample-drive.nmea"
link="$TEST_TMP/ttyGPS"

feeders=()
readers=()
test_cleanup() {
    local p
    for p in "${readers[@]}" "${feeders[@]}"; do kill "$p" 2>/dev/null || true; done
    wine_cleanup
}
trap test_cleanup EXIT

# Polls `command...` until it succeeds, at most `seconds`.
wait_until() {
    local seconds=$1; shift
    local end=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$end" ] || return 1
        sleep 0.1
    done
}
lines_at_least() { [ -f "$1" ] && [ "$(wc -l < "$1")" -ge "$2" ]; }
has_line() { grep -qF -- "$2" "$1"; }
exited() { ! kill -0 "$1" 2>/dev/null; }
# The user and system CPU time of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
masked() { sed 's/"Label8":"[^"]*"/X/' "$1"; }

# Starts nmea-replay with `args...` into a new pseudo-terminal; sets FEED_PID and FEED_TTY.
start_feed() {
    local out="$TEST_TMP/feed.$RANDOM"
    "$nmea_replay" "$sample" "$@" > "$out" 2>&1 &
    FEED_PID=$!
    feeders+=("$FEED_PID")
    wait_until 10 test -s "$out" || fail "nmea-replay did not start: $(cat "$out")"
    FEED_TTY=$(head -1 "$out")
}
plug_in() { start_feed "$@"; ln -sfn "$FEED_TTY" "$link"; }
# The link goes first: the feeder's freed /dev/pts number may be given to another test at once.
pull_out() { rm -f "$link"; kill "$FEED_PID"; wait "$FEED_PID" 2>/dev/null || true; }

# Starts tolvanic-cli.exe with `args...`, its output in $1.out and $1.err; sets WIN_PID (the
# Wine process of the program: Wine's loader becomes it).
start_wine_cli() {
    local name=$1; shift
    wine "$exe" "$@" > "$TEST_TMP/$name.out" 2> "$TEST_TMP/$name.err" &
    WIN_PID=$!
    readers+=("$WIN_PID")
}
# Ctrl-C: Wine turns SIGINT into the console's CTRL_C_EVENT. Status 0 is expected.
ctrl_c() {
    kill -INT "$1"
    wait_until 10 exited "$1" || fail "Ctrl-C did not end the program"
    local status=0
    wait "$1" || status=$?
    [ "$status" -eq 0 ] || fail "Ctrl-C: exit status $status, not 0"
}

wine_start
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$link" /f >/dev/null
# The port mapping is read when the prefix starts.
wine_flush
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1
plug_in --fast

cd "$TEST_TMP"
expected=$("$linux_cli" --replay "$sample" --json --no-log | wc -l)

# --list-ports: the mapped port, as Windows names it.
wine "$exe" --list-ports > ports.txt || fail "--list-ports failed"
grep -qxF 'COM1 \\.\COM1' ports.txt || fail "--list-ports does not list COM1: $(cat ports.txt)"

# The sample drive, live, as the Linux console reads it from the same feed. The reading is
# ended with Ctrl-C once every line is in: status 0, and nothing of the output left behind.
start_wine_cli live --port com1 --json --no-log
wait_until 60 lines_at_least live.out "$expected" || fail "COM1: $(wc -l < live.out) of $expected lines; $(cat live.err)"
ctrl_c "$WIN_PID"
[ -z "$(tail -c 1 live.out)" ] || fail "Ctrl-C: the last line was cut"
pull_out
start_feed --fast
"$linux_cli" --port "$FEED_TTY" --json --no-log > linux.out 2> linux.err &
linux_pid=$!
readers+=("$linux_pid")
wait_until 60 lines_at_least linux.out "$expected" || fail "Linux console: $(wc -l < linux.out) of $expected lines"
kill -INT "$linux_pid"
wait "$linux_pid" || fail "the Linux console did not end cleanly"
cmp <(masked linux.out) <(masked live.out) || fail "COM1: the JSON differs from the Linux console's"
[ ! -s live.err ] || fail "COM1: unexpected messages: $(cat live.err)"
kill "$FEED_PID"

# A receiver unplugged and plugged in again, at its own pace: the loss is reported once, the
# lost port is retried without burning the CPU, and reading resumes when the device is back.
# A silent port that is open costs nothing either.
plug_in --rate-hz 20 --loop
start_wine_cli pulled --port COM1 --json --no-log
wait_until 20 lines_at_least pulled.out 20 || fail "pulled: no lines before the pull; $(cat pulled.err)"
kill -STOP "$FEED_PID"
sleep 1
before=$(cpu_ticks "$WIN_PID")
sleep 5
idle=$(( $(cpu_ticks "$WIN_PID") - before ))
[ "$idle" -lt 50 ] || fail "a silent open port used $idle ticks of CPU in 5 s"
kill -CONT "$FEED_PID"
pull_out
wait_until 10 has_line pulled.err 'tolvanic-cli: Lost \\.\COM1: the device hung up; trying to reopen it every second' \
    || fail "pulled: the loss is not reported as on Linux: $(cat pulled.err)"
before=$(cpu_ticks "$WIN_PID")
sleep 5
away=$(( $(cpu_ticks "$WIN_PID") - before ))
[ "$away" -lt 50 ] || fail "a lost port used $away ticks of CPU in 5 s of retries"
count=$(wc -l < pulled.out)
plug_in --rate-hz 20 --loop
wait_until 10 has_line pulled.err 'tolvanic-cli: \\.\COM1 is back' || fail "pulled: the return is not reported: $(cat pulled.err)"
wait_until 10 lines_at_least pulled.out $((count + 20)) || fail "pulled: no lines after the return"
[ "$(grep -c Lost pulled.err)" -eq 1 ] || fail "pulled: the loss is reported more than once: $(cat pulled.err)"
[ "$(wc -l < pulled.err)" -eq 2 ] || fail "pulled: unexpected messages: $(cat pulled.err)"
ctrl_c "$WIN_PID"

# A port that another program holds: the Linux console opens its device exclusively, which
# Wine gives the Windows program as a lock violation. Wine does not refuse a second Windows
# opening of a serial device, however unshared: that case cannot be shown here.
if capsh --has-p=cap_sys_admin 2>/dev/null; then
    echo "SKIP: a held port: root with CAP_SYS_ADMIN opens any device, held or not"
else
    "$linux_cli" --port "$FEED_TTY" --no-log > holder.out 2>&1 &
    holder=$!
    readers+=("$holder")
    wait_until 10 test -s holder.out || fail "the Linux console did not take the port"
    status=0
    wine "$exe" --port COM1 --no-log > busy.out 2> busy.err || status=$?
    kill -INT "$holder"
    [ "$status" -eq 1 ] || fail "a held port: exit status $status, not 1"
    grep -qxF 'tolvanic-cli: COM1 (\\.\COM1) is in use by another program' busy.err || fail "a held port: $(cat busy.err)"
fi

# A port that opens and sends nothing: said once on stderr within seconds, not every second.
pull_out
mute_pty mute.tty
FEED_PID=$!
feeders+=("$FEED_PID")
wait_until 10 test -s mute.tty || fail "no mute pseudo-terminal"
ln -sfn "$(head -1 mute.tty)" "$link"
start_wine_cli mute --port COM1 --no-log
silent="tolvanic-cli: No data from COM1 since it opened: check the receiver's power and cable, and the COM number"
wait_until 20 has_line mute.err "$silent" || fail "a mute port is not said: $(cat mute.err)"
sleep 3
[ "$(cat mute.err)" = "$silent" ] || fail "a mute port: $(cat mute.err)"
ctrl_c "$WIN_PID"

# Refusals at the start: exit 1 with the reason, as on Linux; what Windows lacks, exit 2. Wine
# gives the opening of a COM port whose link leads nowhere "Invalid function", where Windows
# says that the device is not there: only the port is checked.
pull_out
status=0; wine "$exe" --port COM1 --no-log 2> gone.err || status=$?
[ "$status" -eq 1 ] || fail "a missing device: exit status $status, not 1"
grep -qF 'tolvanic-cli: Cannot open COM1 (\\.\COM1): ' gone.err || fail "a missing device: $(cat gone.err)"
while IFS='|' read -r args code message; do
    status=0
    # shellcheck disable=SC2086
    wine "$exe" $args > refused.out 2> refused.err || status=$?
    [ "$status" -eq "$code" ] || fail "$args: exit status $status, not $code"
    grep -qF -- "$message" refused.err || fail "$args: expected '$message', got: $(cat refused.err)"
done <<'CASES'
--port COM3 --baud 1234|1|tolvanic-cli: unsupported baud rate 1234 (use 300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600 or 115200)
--port COM16|1|tolvanic-cli: COM16: the ports are COM1 to COM15
--port /dev/ttyUSB0|2|tolvanic-cli: --port needs COM<n> on Windows, not '/dev/ttyUSB0'
--gpsd|2|tolvanic-cli: gpsd is a Linux service
--port gpsd|2|tolvanic-cli: gpsd is a Linux service
CASES

# --help offers only what Windows has.
wine "$exe" --help > help.txt
grep -q -- '--port COM<n>' help.txt || fail "--help lacks --port"
offers='gpsd|TOLVANIC_COM|PortMap|SIGTERM|DEVICE|by-id'
! grep -qE "$offers" help.txt || fail "--help offers what Windows lacks: $(grep -E "$offers" help.txt)"
echo "PASS: COM port under Wine"
