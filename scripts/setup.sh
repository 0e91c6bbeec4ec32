#!/usr/bin/env bash
# Installs every Debian package p16 needs to build, run and test.
# Idempotent: when everything is present it returns after one dpkg query.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config
  # windows, sound, archives, video
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev
  libsdl2-dev libzip-dev zlib1g-dev
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  # the built-in firmware
  z80asm
  # PC-format discs: the tests check the discs p16 writes with mtools
  mtools
  # tests, benchmarks, fuzzing
  libgtest-dev libgmock-dev googletest libbenchmark-dev clang libclang-rt-14-dev
  # looking at it
  xvfb xdotool imagemagick xauth
  # a window manager for the window's checks on a real X server
  openbox
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "p16 setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
