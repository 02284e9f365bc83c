#!/usr/bin/env bash
# Set-up, build and start the program.
set -euo pipefail
source "$(dirname "$0")/tools/setup.sh"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "MhDesktop is built ($MH_BUILD/src/app/MhDesktop), but there is no display to show it on."
  echo "Start it from a desktop session, or with a virtual display: xvfb-run ./run.sh"
  exit 1
fi
exec "$MH_BUILD/src/app/MhDesktop" "$@"
