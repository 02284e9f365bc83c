#!/usr/bin/env bash
# Set-up and run every test (headless). Exits non-zero on any failure.
set -euo pipefail
source "$(dirname "$0")/tools/setup.sh"
cd "$MH_BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
