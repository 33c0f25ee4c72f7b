#!/usr/bin/env bash
# Sets up, builds with warnings as errors and runs every test; then says how many test cases
# were skipped, and why (one line per reason).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVANIC_WERROR=ON
cmake --build build -j"$(nproc)"
status=0
ctest --test-dir build --output-on-failure -j"$(nproc)" || status=$?

# CTest keeps every test's output, passed or not, in LastTest.log; Qt Test writes a skipped
# case as "SKIP   : Class::case(tag) reason".
log=build/Testing/Temporary/LastTest.log
skips=$(sed -n 's/^SKIP *: [^( ]*([^)]*) //p' "$log" 2>/dev/null || true)
if [ -n "$skips" ]; then
  echo
  echo "$(printf '%s\n' "$skips" | wc -l) test cases skipped:"
  printf '%s\n' "$skips" | sort | uniq -c | sort -rn | sed 's/^ *\([0-9]*\) /  \1 x /'
else
  echo
  echo "No test case skipped."
fi
exit "$status"
