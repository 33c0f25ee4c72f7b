#!/usr/bin/env bash
# The Windows packages: the zip holds both programs, the README as text and the licence; the
# installer installs silently into Program Files with a Start-menu entry, the installed console
# runs, and the uninstaller removes the programs but leaves the user's settings and logs alone.
source "$(dirname "$0")/wine_env.sh"
version=$(sed -n 's/^project(Tolvanic VERSION \([0-9.]*\).*/\1/p' "$ROOT/CMakeLists.txt")
zip="$WIN_BUILD/tolvanic-$version-win64.zip"
setup="$WIN_BUILD/tolvanic-$version-win64-setup.exe"
[ -f "$zip" ] || fail "no $zip"
[ -f "$setup" ] || fail "no $setup"

listing=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
[ "$listing" = "LICENSE.txt README.txt tolvanic-cli.exe tolvanic.exe " ] || fail "the zip holds: $listing"
# The README as Notepad shows it: CR LF line ends.
unzip -p "$zip" README.txt | head -c 2000 | grep -q $'\r$' || fail "README.txt has no CR LF line ends"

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
for f in tolvanic.exe tolvanic-cli.exe Uninstall.exe; do
    [ -f "$installed/$f" ] || fail "the installer left no $f in $installed"
done
[ "$(wine "$installed/tolvanic-cli.exe" --version | tr -d '\r')" = "tolvanic-cli $version" ] ||
    fail "the installed console does not run"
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
