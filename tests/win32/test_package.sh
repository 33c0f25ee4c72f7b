#!/usr/bin/env bash
# The Windows packages: the zip holds both programs, the sample recording, Windows' own README
# and the licence as text; the installer installs silently into Program Files with a Start-menu
# entry, the installed console replays the installed sample as that README says, and the
# uninstaller removes the programs but leaves the user's settings and logs alone.
#   tests/win32/test_package.sh LINUX_BUILD
source "$(dirname "$0")/wine_env.sh"
linux_cli=$(realpath "${1:?usage: test_package.sh LINUX_BUILD}/src/cli/tolvanic-cli")
sample="$ROOT/data/sample-drive.nmea"
version=$(sed -n 's/^project(Tolvanic VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
zip="$WIN_BUILD/tolvanic-$version-win64.zip"
setup="$WIN_BUILD/tolvanic-$version-win64-setup.exe"
[ -f "$zip" ] || fail "no $zip"
[ -f "$setup" ] || fail "no $setup"

listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$listing" = "LICENSE.txt README.txt sample-drive.nmea tolvanic-cli.exe tolvanic.exe " ] || fail "the zip holds: $listing"
# Windows' own README as Notepad shows it, every line ending in CR LF; the recording as it is.
unzip -p "$zip" README.txt > "$TEST_TMP/README.txt"
sed 's/$/\r/' "$ROOT/packaging/windows/README.txt" | cmp - "$TEST_TMP/README.txt" ||
    fail "README.txt is not Windows' README with CR LF"
for word in 'Device Manager' 'HKEY_CURRENT_USER\Software\Belwyn' '%USERPROFILE%' PosnLog.txt \
            '--replay "C:\Program Files\Tolvanic\sample-drive.nmea"'; do
    grep -qF -- "$word" "$TEST_TMP/README.txt" || fail "README.txt does not tell of $word"
done
grep -q 'scripts/' "$TEST_TMP/README.txt" && fail "README.txt speaks of the source tree's scripts"
unzip -p "$zip" sample-drive.nmea | cmp - "$sample" || fail "the zip's sample-drive.nmea is not the sample"

for exe in tolvanic.exe tolvanic-cli.exe; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$WIN_BUILD/$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'a-z' 'A-Z' | sort -u)
    for dll in $dlls; do
        case "$dll" in
            KERNEL32.DLL|MSVCRT.DLL|USER32.DLL|GDI32.DLL|SHELL32.DLL|ADVAPI32.DLL|WS2_32.DLL|VERSION.DLL|COMCTL32.DLL|COMDLG32.DLL|OLE32.DLL|UXTHEME.DLL|IPHLPAPI.DLL) ;;
            *) fail "$exe imports $dll, which Windows does not have" ;;
        esac
    done
done

wine_start
wine "$setup" /S </dev/null >/dev/null 2>&1
program_files=$(winepath -u 'C:\Program Files' 2>/dev/null)
installed="$program_files/Tolvanic"
for f in tolvanic.exe tolvanic-cli.exe Uninstall.exe README.txt sample-drive.nmea; do
    [ -f "$installed/$f" ] || fail "the installer left no $f in $installed"
done
[ "$(wine "$installed/tolvanic-cli.exe" --version | tr -d '\r')" = "tolvanic-cli $version" ] ||
    fail "the installed console does not run"
# The README's first try: the installed console on the installed sample, from the user's folder,
# prints and logs what the Linux console does.
mkdir "$TEST_TMP/user" "$TEST_TMP/linux"
(cd "$TEST_TMP/user" && wine "$installed/tolvanic-cli.exe" --replay 'C:\Program Files\Tolvanic\sample-drive.nmea' > out.txt) ||
    fail "the README's replay of the installed sample failed"
(cd "$TEST_TMP/linux" && "$linux_cli" --replay "$sample" > out.txt)
cmp "$TEST_TMP/linux/out.txt" "$TEST_TMP/user/out.txt" || fail "the installed sample's replay differs from Linux's"
cmp "$TEST_TMP/linux/PosnLog.txt" "$TEST_TMP/user/PosnLog.txt" || fail "the installed sample's PosnLog.txt differs from Linux's"
lnk=$(find "$WINEPREFIX/drive_c" -path "*Start Menu*" -iname "Tolvanic.lnk" | head -n 1)
[ -n "$lnk" ] || fail "no Start-menu entry"
# It starts the window in the user's own folder, where its log and capture may be written.
strings -el "$lnk" | grep -qx "%USERPROFILE%" || fail "the Start-menu entry does not start in %USERPROFILE%"

# The user's settings and a log, which the uninstaller must leave.
wine reg add 'HKCU\Software\Belwyn' /v TolvanicPortNo /t REG_SZ /d COM3 /f >/dev/null 2>&1
wine "$installed/Uninstall.exe" /S </dev/null >/dev/null 2>&1
# The uninstaller copies itself away and returns at once; wait for the copy to finish.
for _ in $(seq 100); do [ -e "$installed/tolvanic.exe" ] || break; sleep 0.2; done
[ ! -e "$installed/tolvanic.exe" ] && [ ! -e "$installed/tolvanic-cli.exe" ] || fail "the uninstaller left the programs"
wine reg query 'HKCU\Software\Belwyn' /v TolvanicPortNo 2>/dev/null | grep -q COM3 || fail "the uninstaller removed the settings"
echo "PASS: packages"
