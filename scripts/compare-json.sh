#!/usr/bin/env bash
# Replays every recording through two builds of tolvanic-cli and compares their JSON byte for
# byte, with no option, /AV, /XG and /GN; the PC clock error (Label8) is masked, as it follows the
# clock of the moment. For a change that must not change what is shown:
#   scripts/compare-json.sh BEFORE_CLI AFTER_CLI [RECORDING ...]
# It ends with a table: per recording and option, the number of JSON lines that changed.
# Without recordings: ../shared/nmea/*.log (when there) and data/sample-drive.nmea.
set -euo pipefail
if [ $# -lt 2 ]; then
    echo "usage: scripts/compare-json.sh BEFORE_CLI AFTER_CLI [RECORDING ...]" >&2
    exit 2
fi
before=$(realpath "$1")
after=$(realpath "$2")
shift 2
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
    recordings=("$@")
else
    recordings=(data/sample-drive.nmea)
    [ -d ../shared/nmea ] && recordings+=(../shared/nmea/*.log)
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
replay() { # CLI RECORDING OPTION OUT
    local option=()
    [ -n "$3" ] && option=("$3")
    (cd "$scratch" && "$1" --replay "$2" --json --no-log "${option[@]}" 2>&1 || echo "exit $?") |
        sed 's/"Label8":"[^"]*"/"Label8":"(masked)"/' > "$4"
}

changedLines() { # BEFORE AFTER: lines that differ at the same number, and lines only one has
    awk 'NR == FNR { a[FNR] = $0; n = FNR; next }
         { if (!(FNR in a) || a[FNR] != $0) c++; m = FNR }
         END { if (n > m) c += n - m; print c + 0 }' "$1" "$2"
}

compared=0
differing=0
table=$(printf '%-36s %8s %6s %6s %6s %6s' recording lines none /AV /XG /GN)
for recording in "${recordings[@]}"; do
    path=$(realpath "$recording")
    row=""
    for option in "" /AV /XG /GN; do
        replay "$before" "$path" "$option" "$scratch/before"
        replay "$after" "$path" "$option" "$scratch/after"
        compared=$((compared + 1))
        changed=0
        if ! cmp -s "$scratch/before" "$scratch/after"; then
            differing=$((differing + 1))
            changed=$(changedLines "$scratch/before" "$scratch/after")
            echo "DIFFERS: $recording ${option:-(no option)}: $changed lines"
            diff "$scratch/before" "$scratch/after" | head -n 6 || true # diff says 1, head may cut it off
        fi
        row+=$(printf ' %6s' "$changed")
    done
    table+=$'\n'$(printf '%-36s %8s' "$(basename "$recording")" "$(wc -l < "$scratch/after")")$row
done
echo "Changed JSON lines:"
echo "$table"
echo "$compared replays compared, $differing differ"
[ "$differing" -eq 0 ]
