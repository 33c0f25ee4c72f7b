#!/usr/bin/env bash
# Makes the Debian packages from this build, unpacks them into a scratch root (dpkg-deb -x) and
# runs the programs from there, as installed programs: tolvanic-cli --version and --replay of
# the sample drive in an empty working directory with the console's package alone, then the
# window's --version with both. Every recording the manual pages name must be in the packages.
#   installed_package.sh CPACK BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
cpack=$1 build=$2 source=$3 version=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The package goes to the scratch folder, so that the build's own package is left alone.
if ! (cd "$build" && "$cpack" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1); then
  cat "$scratch/cpack.log" >&2
  fail "cpack could not make the packages"
fi
cli_deb=$(find "$scratch/out" -maxdepth 1 -name "tolvanic-cli_${version}_*.deb")
[ -n "$cli_deb" ] || fail "no tolvanic-cli_${version}_<arch>.deb in $(ls "$scratch/out")"
root="$scratch/root"
dpkg-deb -x "$cli_deb" "$root"
cli="$root/usr/bin/tolvanic-cli"

answer=$("$cli" --version)
[ "$answer" = "tolvanic-cli $version" ] || fail "--version said '$answer'"

sample="$root/usr/share/tolvanic/sample-drive.nmea"
bash "$(dirname "$0")/named_recordings.sh" "$root" >/dev/null
cmp -s "$sample" "$source/data/sample-drive.nmea" || fail "the installed sample drive is not data/sample-drive.nmea"

mkdir "$scratch/work"
status=0
(cd "$scratch/work" && "$cli" --replay "$sample" --no-log) \
  >"$scratch/replay.out" 2>"$scratch/replay.err" || status=$?
[ "$status" -eq 0 ] || { cat "$scratch/replay.err" >&2; fail "--replay ended with status $status"; }
[ ! -s "$scratch/replay.err" ] || { cat "$scratch/replay.err" >&2; fail "--replay wrote errors"; }
grep -q "GRID: " "$scratch/replay.out" || fail "--replay showed no locator"
[ -z "$(ls -A "$scratch/work")" ] || fail "--no-log left files: $(ls -A "$scratch/work")"

# What the console's package promises beside the program.
for f in usr/bin/tolvanic-cli usr/bin/nmea-replay usr/bin/make-sample \
         usr/share/man/man1/tolvanic-cli.1.gz usr/share/man/man1/nmea-replay.1.gz \
         usr/share/man/man1/make-sample.1.gz \
         usr/lib/systemd/user/tolvanic-cli@.service \
         usr/share/bash-completion/completions/tolvanic-cli \
         usr/share/doc/tolvanic-cli/copyright usr/share/doc/tolvanic-cli/changelog.gz \
         usr/share/doc/tolvanic-cli/README.md; do
  [ -e "$root/$f" ] || fail "tolvanic-cli has no /$f"
done
"$root/usr/bin/make-sample" | cmp -s - "$sample" || fail "the installed make-sample does not make the sample drive"
summary="$(basename "$cli_deb"), $("$cli" --version), replay showed $(grep -c "GRID: " "$scratch/replay.out") locator lines"

# The window's package, where this build has the window, installed beside the console's.
window_deb=$(find "$scratch/out" -maxdepth 1 -name "tolvanic_${version}_*.deb")
if [ -n "$window_deb" ]; then
  dpkg-deb -x "$window_deb" "$root"
  answer=$("$root/usr/bin/tolvanic" --version)
  [ "$answer" = "tolvanic $version" ] || fail "tolvanic --version said '$answer'"
  bash "$(dirname "$0")/named_recordings.sh" "$root" >/dev/null
  for f in usr/share/man/man1/tolvanic.1.gz usr/share/applications/tolvanic.desktop \
           usr/share/icons/hicolor/scalable/apps/tolvanic.svg \
           usr/share/doc/tolvanic/copyright usr/share/doc/tolvanic/changelog.gz; do
    [ -e "$root/$f" ] || fail "tolvanic has no /$f"
  done
  summary+=", $(basename "$window_deb"), $answer"
fi
echo "installed packages: $summary"
