#!/usr/bin/env bash
# tolvanic.exe under Wine and Xvfb, with COM1 a pseudo-terminal that the Linux nmea-replay feeds
# the sample drive: the stored port taken, the fields as the Linux console gives them for the
# same drive, --help and --version answered without a window, the start-up capture, the version in the caption, a second start that leaves one
# window and wakes the first, a pulled device reported once and picked up again, what closing
# stores in the registry, a value of the wrong registry type or far too long reported by its
# name, and the hint line of a port that sends nothing.
#   tests/win32/test_window.sh LINUX_BUILD
source "$(dirname "$0")/wine_env.sh"
linux_build=$(realpath "${1:?usage: test_window.sh LINUX_BUILD}")
linux_cli="$linux_build/src/cli/tolvanic-cli"
replay="$linux_build/tools/nmea_replay/nmea-replay"
exe="$WIN_BUILD/tolvanic.exe"
probe="$WIN_BUILD/read-controls.exe"
sample="$ROOT/data/sample-drive.nmea"
link="$TEST_TMP/ttyGPS"
key='HKCU\Software\Belwyn'

feeder=
# The link goes first: the feeder's freed /dev/pts number may be given to another test at once.
stop_feeder() {
    rm -f "$link"
    [ -n "$feeder" ] && kill "$feeder" 2>/dev/null && wait "$feeder" 2>/dev/null
    feeder=
}
trap 'stop_feeder; wine_cleanup' EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

# A new pseudo-terminal playing the whole drive as fast as it is read, behind COM1's link.
start_feeder() {
    "$replay" "$sample" --fast > "$TEST_TMP/pty.txt" &
    feeder=$!
    for _ in $(seq 100); do [ -s "$TEST_TMP/pty.txt" ] && break; sleep 0.1; done
    ln -sfn "$(head -1 "$TEST_TMP/pty.txt")" "$link"
}

# Polls `command` until it succeeds, at most `seconds`.
wait_for() {
    local seconds=$1; shift
    local end=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -ge $end ] && return 1
        sleep 0.3
    done
}

controls() { wine "$probe" | tr -d '\r'; }
# The text of the form's control NAME.
field() { controls | awk -F'\t' -v n="$1" '$2 == n { print $3 }'; }
boxes() { wine "$probe" boxes | tr -d '\r'; }
# Up once its caption carries the version: made, and its model created.
window_up() { wine "$probe" | grep -q '^caption.Tolvanic 1'; }
window_gone() { ! wine "$probe" state; }

wine_start --display
# COM1 is what the registry of Wine names: a link of the test's own, pointed at each new feeder.
wine reg add 'HKLM\Software\Wine\Ports' /v COM1 /t REG_SZ /d "$link" /f >/dev/null
wine_flush
wineserver -p </dev/null >/dev/null 2>&1
wine wineboot </dev/null >/dev/null 2>&1

# What a user left at the last close: COM1 at 4800, the data shown, the start-up capture on.
for v in TolvanicLeft=100 TolvanicTop=120 TolvanicWidth=470 TolvanicPortNo=COM1 TolvanicPort=1 \
         TolvanicBaud=4800 TolvanicShowData=1 TolvanicLogStart=1 TolvanicSavePosn=0; do
    wine reg add "$key" /v "${v%%=*}" /t REG_SZ /d "${v#*=}" /f >/dev/null
done

# WSJT-X's address, for when the dialog switches it on below: a free port of our own.
wsjtx_port=$(python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
wine reg add "$key\Station" /v WsjtxAddress /t REG_SZ /d "127.0.0.1:$wsjtx_port" /f >/dev/null

mkdir "$TEST_TMP/work"
cd "$TEST_TMP/work"
# --help and --version print on the output they were given and end, opening no window and
# writing no file: the Linux window's help, with Windows' own settings paragraph and without
# the desktop menu's --data-folder.
version=$(sed -n 's/^project(Tolvanic VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
# The window with ARGS, its standard output in FILE: it must end by itself with 0. Not under
# `timeout`, whose process group the services that Wine starts on the way would inherit.
answer() {
    local file=$1 pid
    shift
    wine "$exe" "$@" </dev/null >"$file" 2>/dev/null &
    pid=$!
    wait_for 30 bash -c "! kill -0 $pid" || { kill "$pid"; fail "$* did not end"; }
    wait "$pid" || fail "$* did not end with 0"
}
answer "$TEST_TMP/help.txt" --help
answer "$TEST_TMP/version.txt" --version
[ "$(cat "$TEST_TMP/version.txt")" = "tolvanic $version" ] || fail "--version printed: $(cat "$TEST_TMP/version.txt")"
[ "$(sed '/^Settings:/,$d' "$TEST_TMP/help.txt")" = "$("$linux_build/src/app/tolvanic" --help | sed -e '/^Environment:/,$d' -e 's/ \[--data-folder\]//' -e '/^  --data-folder$/,/desktop menu starts the window so$/d')" ] ||
    fail "--help differs from the Linux window's: $(cat "$TEST_TMP/help.txt")"
grep -qF 'HKEY_CURRENT_USER\Software\Belwyn' "$TEST_TMP/help.txt" || fail "--help does not say where the settings are"
# With no output to write to, and no console to join, the answer is a message box.
wine "$exe" --version </dev/null >&- 2>/dev/null &
answering=$!
wait_for 30 bash -c "wine '$probe' message > '$TEST_TMP/message.txt'" ||
    { kill "$answering"; fail "--version without an output showed no message box"; }
[ "$(tr -d '\r' < "$TEST_TMP/message.txt")" = "$(printf 'message\ttolvanic %s | ' "$version")" ] ||
    fail "the message box said: $(cat "$TEST_TMP/message.txt")"
wait "$answering" || fail "--version in a message box did not end with 0 after OK"
window_gone >/dev/null || fail "--help or --version left a window"
[ -z "$(ls -A)" ] || fail "--help or --version wrote: $(ls -A)"

start_feeder
wine "$exe" </dev/null >/dev/null 2>&1 &
wait_for 30 window_up || fail "no window"

# The caption's version from the program's version resource, and the file's time.
caption=$(controls | awk -F'\t' '$1 == "caption" { print $2 }')
[[ "$caption" =~ ^Tolvanic\ 1\.0\.0\.0\ ©\ [0-9] ]] || fail "caption: '$caption'"

# The stored port and speed are taken, and the drive's last fix shows as the Linux console gives it.
expected=$("$linux_cli" --replay "$sample" --json --no-log | tail -1)
last_time=$(jq -r .Label1 <<<"$expected")
wait_for 60 bash -c "[ \"\$(wine '$probe' | tr -d '\r' | awk -F'\t' '\$2 == \"Label1\" { print \$3 }')\" = '$last_time' ]" ||
    fail "the drive's last time never showed: '$(field Label1)'"
shown=$(controls)
[ "$(awk -F'\t' '$2 == "ComboBox1" { print $3 }' <<<"$shown")" = COM1 ] || fail "the stored port is not shown"
[ "$(awk -F'\t' '$2 == "ComboBox2" { print $3 }' <<<"$shown")" = 4800 ] || fail "the stored speed is not shown"
# The clock error depends on when the test runs.
for label in Label1 Label2 Label5 Label6 Label7 Label10 Label11 Label12 Label13 Label14 Label15 Label16; do
    want=$(jq -r ".$label" <<<"$expected")
    got=$(awk -F'\t' -v n="$label" '$2 == n { print $3 }' <<<"$shown")
    [ "$got" = "$want" ] || fail "$label shows '$got', the Linux console '$want'"
done
[ -z "$(boxes)" ] || fail "error boxes on a good drive: $(boxes)"
# The stored boxes: the data shown, no position saving.
[ "$(awk -F'\t' '$2 == "CheckBox1" { print $4 }' <<<"$shown")" = 1 ] || fail "the stored Show GPS data is not ticked"
[ "$(awk -F'\t' '$2 == "CheckBox2" { print $4 }' <<<"$shown")" = 0 ] || fail "Save Posn is ticked against the stored value"

# The start-up capture: the drive's sentences as received, CR LF, from the first on.
[ -s GPSDATA.txt ] || fail "nothing captured to GPSDATA.txt"
cmp -n "$(stat -c %s GPSDATA.txt)" GPSDATA.txt "$sample" || fail "GPSDATA.txt is not the drive's beginning"
grep -q "1.0.0.0" "Tolvanic Version.txt" || fail "no version file"

# A second start leaves one window: it wakes the first, restored from minimised, and ends.
wine "$probe" minimise
wait_for 10 bash -c "wine '$probe' state | grep -q 'iconic 1'" || fail "the window would not minimise"
timeout 30 wine "$exe" </dev/null >/dev/null 2>&1 || fail "a second start did not end with 0"
state=$(wine "$probe" state | tr -d '\r')
grep -qx "windows 1" <<<"$state" || fail "a second start left: $state"
wait_for 10 bash -c "wine '$probe' state | grep -q 'iconic 0'" || fail "a second start did not restore the first window"

# The receiver pulled out: reported once, however long it stays away; back, it is read again.
stop_feeder
wait_for 15 bash -c "wine '$probe' boxes | grep -q 'Lost'" || fail "a pulled device was not reported"
sleep 3 # three retries
[ "$(boxes | grep -c Lost)" = 1 ] || fail "the loss was reported more than once: $(boxes)"
start_feeder
wait_for 15 bash -c "! wine '$probe' boxes | grep -q 'Lost'" || fail "the loss's box stayed after the device came back"
wait_for 60 bash -c "[ \"\$(wine '$probe' | tr -d '\r' | awk -F'\t' '\$2 == \"Label1\" { print \$3 }')\" = '$last_time' ]" ||
    fail "nothing read after the device came back"

# The station programs' dialog stores its values in the key of their own as soon as it is
# confirmed: WSJT-X ticked (300), OK (1).
wine "$probe" click 200
wait_for 10 wine "$probe" station || fail "the station programs' dialog did not open"
wine "$probe" station 300 1
wait_for 10 bash -c "wine reg query '$key\Station' | grep -Eq 'WsjtxEnabled +REG_SZ +1'" ||
    fail "the dialog stored no WsjtxEnabled: $(wine reg query "$key\Station" 2>&1)"
wine "$probe" station && fail "OK left the dialog open"

# The window's WSJT-X link over Winsock: a WSJT-X instance on the Linux side gets the locator in
# a Location datagram, and the window's station state says it was taken. A link follows the
# lines that come after it started: the drive is played again.
stop_feeder
start_feeder
python3 "$ROOT/tests/win32/station_peer.py" wsjtx "$wsjtx_port" "$TEST_TMP/grid.txt" ||
    fail "WSJT-X got no Location from the window"
grid=$(cat "$TEST_TMP/grid.txt")
[[ "$grid" =~ ^JN47[a-x][a-x]$ ]] || fail "WSJT-X got the grid '$grid'"
# The drive goes on meanwhile: the state names the grid taken, or a later one sent.
wait_for 10 bash -c "wine '$probe' | tr -d '\r' | grep -Eq 'WSJT-X: JN47[a-x]{2} (✓|sent)'" ||
    fail "the window does not show WSJT-X's grid: $(controls | grep -i wsjt)"

# Closing stores what the window shows, every value a REG_SZ: once the drive has been read to
# its end, whose grid is the one to store.
wait_for 60 bash -c "[ \"\$(wine '$probe' | tr -d '\r' | awk -F'\t' '\$2 == \"Label1\" { print \$3 }')\" = '$last_time' ]" ||
    fail "the drive played again never reached its end: '$(field Label1)'"
wine "$probe" close
wait_for 20 window_gone || fail "the window did not close"
stored=$(wine reg query "$key" | tr -d '\r')
for v in TolvanicLeft=100 TolvanicTop=120 TolvanicWidth=470 TolvanicPortNo=COM1 TolvanicPort=1 \
         TolvanicBaud=4800 TolvanicShowData=1 TolvanicSavePosn=0 TolvanicAnyGnss=0 \
         "TolvanicGrid=$(jq -r .LastGrid <<<"$expected" | cut -c1-8)"; do
    grep -Eq "^ +${v%%=*} +REG_SZ +${v#*=}\$" <<<"$stored" || fail "closing stored no ${v%%=*} = ${v#*=}: $stored"
done
grep -v "REG_SZ" <<<"$stored" | grep -q "Tolvanic" && fail "a value of another type was stored: $stored"

# /R starts without the stored settings: the data stays hidden although it was shown at closing.
wine "$exe" /R </dev/null >/dev/null 2>&1 &
wait_for 30 window_up || fail "no window with /R"
[ "$(controls | awk -F'\t' '$2 == "CheckBox1" { print $4 }')" = 0 ] || fail "/R applied the stored Show GPS data"
wine "$probe" close
wait_for 20 window_gone || fail "the window did not close"

# A value of another registry type is reported by its name, and the window still opens.
wine reg add "$key" /v TolvanicTop /t REG_DWORD /d 5 /f >/dev/null
wine "$exe" </dev/null >/dev/null 2>&1 &
wait_for 30 window_up || fail "no window with a damaged value"
wait_for 10 bash -c "wine '$probe' boxes | grep -q \"Invalid data type for 'TolvanicTop'\"" ||
    fail "a REG_DWORD value was not reported: $(boxes)"
wine "$probe" close
wait_for 20 window_gone || fail "the window did not close"

# A value far past any real size is not read: reported by its name, the default speed shown.
wine reg add "$key" /v TolvanicBaud /t REG_SZ /d "$(printf '9%.0s' $(seq 2048))" /f >/dev/null
wine "$exe" </dev/null >/dev/null 2>&1 &
wait_for 30 window_up || fail "no window with an overlong value"
wait_for 10 bash -c "wine '$probe' boxes | grep -q \"Value too long for 'TolvanicBaud' (over 1 KiB): the default is used\"" ||
    fail "an overlong value was not reported: $(boxes)"
[ "$(controls | awk -F'\t' '$2 == "ComboBox2" { print $3 }')" = 4800 ] || fail "an overlong speed was not replaced by 4800"
wine "$probe" close
wait_for 20 window_gone || fail "the window did not close"

# A port that opens and sends nothing: the hint line says so within seconds, naming it and what
# to check. COM1 stored again, and the damaged value mended.
for v in TolvanicTop=120 TolvanicPortNo=COM1 TolvanicPort=1; do
    wine reg add "$key" /v "${v%%=*}" /t REG_SZ /d "${v#*=}" /f >/dev/null
done
stop_feeder
mute_pty "$TEST_TMP/mute.txt"
feeder=$!
for _ in $(seq 100); do [ -s "$TEST_TMP/mute.txt" ] && break; sleep 0.1; done
ln -sfn "$(head -1 "$TEST_TMP/mute.txt")" "$link"
wine "$exe" </dev/null >/dev/null 2>&1 &
wait_for 30 window_up || fail "no window on a mute port"
silent="No data from COM1 since it opened: check the receiver's power and cable, and the COM number"
hint_is() { [ "$(field Label17)" = "$1" ]; }
wait_for 20 hint_is "$silent" ||
    fail "a mute port: the hint line says '$(field Label17)'"
wine "$probe" close
wait_for 20 window_gone || fail "the window did not close"
stop_feeder
start_feeder
# The form at the screen's text size: every edge at dpi / 96 of the table's, the width too.
scaled() { echo $((($1 * $2 + 48) / 96)); }
for dpi in 120 144 96; do
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
    wine_flush
    wine "$exe" </dev/null >/dev/null 2>&1 &
    wait_for 30 window_up || fail "no window at $dpi dpi"
    geometry=$(wine "$probe" geometry | tr -d '\r')
    [ "$(awk -F'\t' '$1 == "client" { print $2 }' <<<"$geometry")" = "$(scaled 470 "$dpi")" ] ||
        fail "at $dpi dpi the window is $(grep client <<<"$geometry") wide"
    # Controls above the hint line, which moves those below it while it shows. In the window:
    # a control in a group box sits at the sum of its containers' places.
    for c in "CheckBox4 352 48 100 17" "Button1 376 32 49 17" "GroupBox4 113 1 96 57" "Label4 232 8 16 16"; do
        read -r name x y w h <<<"$c"
        want="$(scaled "$x" "$dpi") $(scaled "$y" "$dpi") $(($(scaled $((x + w)) "$dpi") - $(scaled "$x" "$dpi"))) $(($(scaled $((y + h)) "$dpi") - $(scaled "$y" "$dpi")))"
        got=$(awk -F'\t' -v n="$name" '$2 == n { print $3, $4, $5, $6 }' <<<"$geometry")
        [ "$got" = "$want" ] || fail "at $dpi dpi $name is at $got, the form says $want"
    done
    wine "$probe" close
    wait_for 20 window_gone || fail "the window did not close"
done
echo "PASS: window under Wine"
