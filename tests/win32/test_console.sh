#!/usr/bin/env bash
# tolvanic-cli.exe under Wine against the Linux build's tolvanic-cli: the JSON of the sample and
# of every recording beside the project (no option, /AV, /XG, /GN) byte for byte, clock field
# aside; standard input, the exit statuses, a reader that stops early and the files it writes.
#   tests/win32/test_console.sh LINUX_BUILD
source "$(dirname "$0")/wine_env.sh"
linux_cli=$(realpath "${1:?usage: test_console.sh LINUX_BUILD}/src/cli/tolvanic-cli")
make_sample=$(realpath "$1/tools/make-sample")
exe="$WIN_BUILD/tolvanic-cli.exe"
wine_start

# compare-json.sh runs "CLI --replay PATH ..." from a scratch folder; Wine needs the path as
# Windows spells it.
cat > "$TEST_TMP/wine-cli" <<WRAP
#!/usr/bin/env bash
args=()
for a in "\$@"; do
    case "\$a" in /AV|/XG|/GN) args+=("\$a") ;; /*) args+=("Z:\${a//\\//\\\\}") ;; *) args+=("\$a") ;; esac
done
exec wine "$exe" "\${args[@]}"
WRAP
chmod +x "$TEST_TMP/wine-cli"
"$ROOT/scripts/compare-json.sh" "$linux_cli" "$TEST_TMP/wine-cli" || fail "the JSON differs from the Linux build's"

cd "$TEST_TMP"
sample="$ROOT/data/sample-drive.nmea"
# Standard input in binary mode: the CR of each CR LF and the bytes after them arrive as sent.
"$linux_cli" --replay - --json --no-log < "$sample" | sed 's/"Label8":"[^"]*"/X/' > linux.json
wine "$exe" --replay - --json --no-log < "$sample" | sed 's/"Label8":"[^"]*"/X/' > wine.json
cmp linux.json wine.json || fail "standard input: the output differs"
[ -s wine.json ] || fail "standard input: no output"

# The human lines, and the position log in the working folder with its CR LF.
mkdir linux win
(cd linux && "$linux_cli" --replay "$sample" > out.txt)
(cd win && wine "$exe" --replay "$(winpath "$sample")" > out.txt)
cmp linux/out.txt win/out.txt || fail "human mode: the output differs"
for f in linux/*; do
    name=$(basename "$f")
    [ "$name" = out.txt ] && continue
    cmp "$f" "win/$name" || fail "$name differs from the Linux build's"
done
ls win | grep -qv out.txt || fail "no position log written"

# Exit statuses: a usage error 2, an unreadable file 1, --version and --help 0.
set +e
wine "$exe" --bogus >/dev/null 2>&1; [ $? -eq 2 ] || fail "a usage error does not exit 2"
wine "$exe" --replay 'Z:\nonexistent\x.nmea' --no-log >/dev/null 2>err.txt; [ $? -eq 1 ] || fail "a missing file does not exit 1"
set -e
grep -q "cannot read" err.txt || fail "a missing file is not explained: $(cat err.txt)"

# A reader that stops early (| head -1) ends the run at once and quietly with 141, the status a
# shell shows for the Linux console that SIGPIPE ended; in JSON and in human mode (here with
# averages), on a drive whose output in either is far more than a pipe holds.
"$make_sample" --seconds 3000 > long.nmea
for mode in --json --average; do
    set +e
    wine "$exe" --replay "$(winpath long.nmea)" --no-log "$mode" 2>err.txt | head -1 > first.txt
    status=${PIPESTATUS[0]}
    set -e
    [ "$status" -eq 141 ] || fail "$mode: a closed output ended with $status: $(cat err.txt)"
    [ ! -s err.txt ] || fail "$mode: a closed output said: $(cat err.txt)"
    [ "$(cat first.txt)" = "$("$linux_cli" --replay long.nmea --no-log "$mode" | head -1)" ] ||
        fail "$mode: the first line differs: $(cat first.txt)"
done
[ "$(wine "$exe" --version)" = "$("$linux_cli" --version)" ] || fail "--version differs"
wine "$exe" --help | grep -q -- "--replay" || fail "--help lacks --replay"
echo "PASS: console under Wine"
