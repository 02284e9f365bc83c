#!/usr/bin/env bash
# Set-up and run every test (headless). Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "$0")/tools/setup.sh"
cd "$MH_BUILD"
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" || status=$?
# CTest counts a test function that skipped itself as passed: name each one.
skipped=$(grep -h '^SKIP   :' Testing/Temporary/LastTest.log 2>/dev/null || true)
if [ -n "$skipped" ]; then
  echo
  echo "Skipped (the reason follows each name):"
  echo "$skipped" | sed 's/^SKIP   : /  /'
fi
exit $status
