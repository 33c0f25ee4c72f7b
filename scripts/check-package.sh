#!/usr/bin/env bash
# Builds the two Debian packages in BUILD_DIR (default build), tolvanic-cli (the console and its
# tools) and tolvanic (the window), and checks them as Debian and the desktops would: what each
# holds and that they share no file, their dependencies, lintian, the AppStream metainfo, the
# desktop entry, the manual pages (and the recordings their examples play), the systemd user
# unit and the bash completion, each on the file as the package installs it.
#   scripts/check-package.sh [BUILD_DIR]
# The console's package must need nothing of Qt. While the console still links Qt,
# TOLVANIC_CLI_QT=allow lets that check name the Qt libraries it depends on and pass.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --build "$build" --target package
version=$(sed -n 's/.*kVersionText = "\(.*\)";/\1/p' "$build/generated/version_text.h")
arch=$(dpkg --print-architecture)
cli_deb="$build/tolvanic-cli_${version}_${arch}.deb"
window_deb="$build/tolvanic_${version}_${arch}.deb"
for deb in "$cli_deb" "$window_deb"; do
  [ -f "$deb" ] || fail "no $deb"
  echo "== $deb"
  dpkg-deb --info "$deb"
  dpkg-deb --contents "$deb"
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The console's package on its own, and both as they are installed together.
cli_root="$scratch/cli"
root="$scratch/root"
dpkg-deb -x "$cli_deb" "$cli_root"
dpkg-deb -x "$cli_deb" "$root"
dpkg-deb -x "$window_deb" "$root"

echo "== contents"
# The files (not folders) a package installs, one path a line.
files() { dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sed 's|^\./|/|' | sort; }
files "$cli_deb" >"$scratch/cli.files"
files "$window_deb" >"$scratch/window.files"
shared=$(comm -12 "$scratch/cli.files" "$scratch/window.files")
[ -z "$shared" ] || fail "both packages install $shared"
# holds PACKAGE LIST FILE...: each FILE is in the package's LIST.
holds() {
  local package=$1 list=$2; shift 2
  for f in "$@"; do
    grep -qxF "$f" "$list" || fail "$package has no $f"
  done
}
holds tolvanic-cli "$scratch/cli.files" \
  /usr/bin/tolvanic-cli /usr/bin/nmea-replay /usr/bin/make-sample \
  /usr/share/man/man1/tolvanic-cli.1.gz /usr/share/man/man1/nmea-replay.1.gz \
  /usr/share/man/man1/make-sample.1.gz \
  /usr/lib/systemd/user/tolvanic-cli@.service /usr/share/bash-completion/completions/tolvanic-cli \
  /usr/share/tolvanic/sample-drive.nmea \
  /usr/share/doc/tolvanic-cli/copyright /usr/share/doc/tolvanic-cli/changelog.gz
holds tolvanic "$scratch/window.files" \
  /usr/bin/tolvanic /usr/share/man/man1/tolvanic.1.gz /usr/share/applications/tolvanic.desktop \
  /usr/share/icons/hicolor/scalable/apps/tolvanic.svg \
  /usr/share/doc/tolvanic/copyright /usr/share/doc/tolvanic/changelog.gz
grep -q '^/usr/share/metainfo/.*\.metainfo\.xml$' "$scratch/window.files" || fail "tolvanic has no AppStream metainfo"
echo "each package holds its files, and no file is in both"

echo "== dependencies"
cli_depends=$(dpkg-deb --field "$cli_deb" Depends)
window_depends=$(dpkg-deb --field "$window_deb" Depends)
echo "tolvanic-cli: $cli_depends"
echo "tolvanic: $window_depends"
# The window's manual page plays the console package's sample drive with its nmea-replay.
[[ ", $window_depends," == *", tolvanic-cli (= $version),"* ]] \
  || fail "tolvanic does not depend on tolvanic-cli (= $version)"
cli_qt=$(tr ',' '\n' <<<"$cli_depends" | sed 's/^ *//' | grep -i '^libqt' || true)
if [ -n "$cli_qt" ]; then
  if [ "${TOLVANIC_CLI_QT:-}" = allow ]; then
    echo "tolvanic-cli still depends on Qt (allowed by TOLVANIC_CLI_QT=allow):" $cli_qt
  else
    fail "tolvanic-cli depends on Qt:" $cli_qt
  fi
else
  echo "tolvanic-cli depends on nothing of Qt"
fi

echo "== lintian (errors fail; warnings and infos are listed)"
lintian --display-info --fail-on error "$cli_deb" "$window_deb"

echo "== appstreamcli validate"
appstreamcli validate --no-net --explain "$root"/usr/share/metainfo/*.metainfo.xml

echo "== desktop-file-validate"
desktop-file-validate "$root/usr/share/applications/tolvanic.desktop"

echo "== manual pages"
for page in "$root"/usr/share/man/man1/*.1.gz; do
  # man prints groff's warnings on standard error; any of them fails the check.
  warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  if [ -n "$warnings" ]; then
    echo "$page:" >&2
    echo "$warnings" >&2
    exit 1
  fi
  echo "$(basename "$page"): no warnings"
done
# The console's pages play only what its own package has; the window's need the console's.
tests/package/named_recordings.sh "$cli_root"
tests/package/named_recordings.sh "$root"

echo "== systemd-analyze verify"
# Verified as an instance, with the program path pointing into the unpacked package; the
# manual page is looked up there too. A user manager needs a runtime folder of its own.
unit="$cli_root/usr/lib/systemd/user/tolvanic-cli@.service"
units="$scratch/units"
mkdir -p "$units" "$scratch/runtime"
chmod 700 "$scratch/runtime"
sed "s|/usr/bin/|$cli_root/usr/bin/|g" "$unit" >"$units/tolvanic-cli@COM9.service"
XDG_RUNTIME_DIR="$scratch/runtime" MANPATH="$cli_root/usr/share/man" \
  systemd-analyze --user verify "$units/tolvanic-cli@COM9.service"
echo "tolvanic-cli@.service: verified"

echo "== bash completion"
completion="$cli_root/usr/share/bash-completion/completions/tolvanic-cli"
bash -n "$completion"
# complete WORD... : what the completion offers for the last word of "tolvanic-cli WORD...".
complete_words() {
  PATH="$cli_root/usr/bin:$PATH" bash -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"
    shift
    COMP_WORDS=(tolvanic-cli "$@"); COMP_CWORD=$#
    COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
    _tolvanic_cli tolvanic-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    echo "${COMPREPLY[*]}"' bash "$completion" "$@"
}
offered=$(complete_words --ext)
[ "$offered" = "--extended-grid" ] || { echo "completion of --ext offered '$offered'" >&2; exit 1; }
echo "tolvanic-cli --ext<Tab>: $offered"
# /dev/null opens like a port, so COM15 mapped to it is present.
offered=$(TOLVANIC_COM15=/dev/null complete_words --port COM1)
[[ " $offered " == *" COM15 "* ]] || { echo "completion of --port COM1 offered '$offered'" >&2; exit 1; }
echo "tolvanic-cli --port COM1<Tab>: $offered"
echo "== package checks passed"
