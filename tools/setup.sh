#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (only when one is
# missing, so a warm run starts at once), then configures and builds.
# Sourced by run.sh and test.sh.
set -euo pipefail

MH_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
MH_BUILD="${MH_BUILD:-$MH_ROOT/build}"

MH_PACKAGES=(g++ cmake ninja-build pkg-config qt6-base-dev libsqlite3-dev sqlite3 libpcre2-dev
  libxlsxwriter-dev libminizip-dev libicu-dev libsodium-dev libcups2-dev fonts-wqy-microhei
  qt6-qpa-plugins qt6-translations-l10n unicode-data python3-openpyxl python3-xlwt poppler-utils xvfb xauth
  cups openssl)

mh_install_packages() {
  local missing=()
  for p in "${MH_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then sudo="sudo"; else
      echo "These packages are missing and this user cannot install them: ${missing[*]}" >&2
      echo "Run this script as root once, or install them with apt-get." >&2
      exit 1
    fi
  fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${MH_PACKAGES[@]}"
}

mh_build() {
  if [ ! -f "$MH_BUILD/build.ninja" ]; then
    cmake -S "$MH_ROOT" -B "$MH_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  fi
  cmake --build "$MH_BUILD" -j"$(nproc)"
}

mh_install_packages
mh_build
