#!/usr/bin/env bash
# Sets up, builds (warnings are errors) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
P16_BUILD_DIR=${P16_BUILD_DIR:-build-test} bash scripts/build.sh -DP16_WERROR=ON
cd "${P16_BUILD_DIR:-build-test}"
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
ctest --output-on-failure -j "$(nproc)"
