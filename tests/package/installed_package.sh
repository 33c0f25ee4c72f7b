#!/usr/bin/env bash
# Makes the Debian package from this build, unpacks it into a scratch root (dpkg-deb -x) and
# runs tolvanic-cli from there, as an installed program: --version, and --replay of the
# sample drive the package installs, in an empty working directory. Every recording the manual
# pages name must be in the package.
#   installed_package.sh CPACK BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
cpack=$1 build=$2 source=$3 version=$4

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# The package goes to the scratch folder, so that the build's own package is left alone.
if ! (cd "$build" && "$cpack" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1); then
  cat "$scratch/cpack.log" >&2
  fail "cpack could not make the package"
fi
deb=$(find "$scratch/out" -maxdepth 1 -name "tolvanic_${version}_*.deb")
[ -n "$deb" ] || fail "no tolvanic_${version}_<arch>.deb in $(ls "$scratch/out")"
root="$scratch/root"
dpkg-deb -x "$deb" "$root"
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

# What the package promises beside the program.
for f in usr/bin/tolvanic-cli usr/bin/nmea-replay \
         usr/share/man/man1/tolvanic-cli.1.gz usr/share/man/man1/nmea-replay.1.gz \
         usr/lib/systemd/user/tolvanic-cli@.service \
         usr/share/bash-completion/completions/tolvanic-cli \
         usr/share/doc/tolvanic/copyright usr/share/doc/tolvanic/changelog.gz \
         usr/share/doc/tolvanic/README.md; do
  [ -e "$root/$f" ] || fail "the package has no /$f"
done
echo "installed package: $(basename "$deb"), $("$cli" --version), replay showed $(grep -c "GRID: " "$scratch/replay.out") locator lines"
