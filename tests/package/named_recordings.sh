#!/usr/bin/env bash
# The recordings that the manual pages of an unpacked package name, each found in it: the
# sample drive, which the examples play, and no name such as drive.nmea that nobody has.
#   named_recordings.sh ROOT
set -euo pipefail
root=$1

fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$root/usr/share/tolvanic/sample-drive.nmea" ] || fail "the package has no /usr/share/tolvanic/sample-drive.nmea"
pages=("$root"/usr/share/man/man1/*.1.gz)
[ -e "${pages[0]}" ] || fail "the package has no manual pages"
named=0
for page in "${pages[@]}"; do
  # As the reader sees it: hyphens plain, font changes gone.
  for recording in $(zcat "$page" | sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' | grep -o '[^ ]*\.nmea\b' | sort -u); do
    case $recording in
      /*) [ -f "$root$recording" ] || fail "$(basename "$page") names $recording, which the package does not install" ;;
      *) fail "$(basename "$page") names the recording '$recording', which is nowhere" ;;
    esac
    named=$((named + 1))
  done
done
echo "the manual pages name $named recordings, all in the package"
