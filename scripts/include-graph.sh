#!/usr/bin/env bash
# Prints which folders of src each folder includes (its first path segment; a folder's own
# platform subfolders count as the folder), one line per folder:
#   window -> config core link nmea ...
# and, with --check, fails when a front end (app, cli, win32) is included from below it.
set -euo pipefail
cd "$(dirname "$0")/../src"
check=false
[ "${1:-}" = --check ] && check=true
status=0
for dir in */; do
    dir=${dir%/}
    used=$(grep -rhoE '^#include "[a-z0-9_]+/' "$dir" 2>/dev/null |
        sed -E 's/#include "([a-z0-9_]+)\//\1/' | sort -u | grep -vx "$dir" | tr '\n' ' ' || true)
    echo "$dir -> ${used% }"
    if $check; then
        case $dir in app|cli|win32) ;; *)
            for front in app cli win32; do
                if grep -qw "$front" <<<"$used"; then
                    echo "  $dir includes the front end $front" >&2
                    status=1
                fi
            done ;;
        esac
    fi
done
exit $status
