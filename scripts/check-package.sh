#!/usr/bin/env bash
# Builds the Debian package in BUILD_DIR (default build) and checks it as Debian and the
# desktops would: lintian, the AppStream metainfo, the desktop entry, the manual pages (and the
# recordings their examples play), the systemd user unit and the bash completion, each on the
# file as the package installs it.
#   scripts/check-package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

cmake --build "$build" --target package
deb=$(ls -t "$build"/tolvanic_*.deb | head -n 1)
echo "== $deb"
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
dpkg-deb -x "$deb" "$root"

echo "== lintian (errors fail; warnings and infos are listed)"
lintian --display-info --fail-on error "$deb"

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
tests/package/named_recordings.sh "$root"

echo "== systemd-analyze verify"
# Verified as an instance, with the program path pointing into the unpacked package; the
# manual page is looked up there too. A user manager needs a runtime folder of its own.
unit="$root/usr/lib/systemd/user/tolvanic-cli@.service"
units="$scratch/units"
mkdir -p "$units" "$scratch/runtime"
chmod 700 "$scratch/runtime"
sed "s|/usr/bin/|$root/usr/bin/|g" "$unit" >"$units/tolvanic-cli@COM9.service"
XDG_RUNTIME_DIR="$scratch/runtime" MANPATH="$root/usr/share/man" \
  systemd-analyze --user verify "$units/tolvanic-cli@COM9.service"
echo "tolvanic-cli@.service: verified"

echo "== bash completion"
completion="$root/usr/share/bash-completion/completions/tolvanic-cli"
bash -n "$completion"
# complete WORD... : what the completion offers for the last word of "tolvanic-cli WORD...".
complete_words() {
  PATH="$root/usr/bin:$PATH" bash -c '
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
