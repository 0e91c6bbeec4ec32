#!/usr/bin/env bash
# Rewrites the golden runs' digests (tests/firmware/golden-digests.txt) from
# what the emulator gives now: for a change meant to alter the built-in
# firmware's pictures or sound, such as a new firmware image. Builds into
# build-test/ (or $P16_BUILD_DIR), runs the golden tests with
# P16_GOLDEN_UPDATE=1, then runs them again as checks and shows what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${P16_BUILD_DIR:-build-test}
P16_BUILD_DIR=$BUILD_DIR bash scripts/build.sh -DP16_WERROR=ON
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
P16_GOLDEN_UPDATE=1 ctest --test-dir "$BUILD_DIR" -R Golden --output-on-failure
ctest --test-dir "$BUILD_DIR" -R Golden --output-on-failure
git --no-pager diff --stat -- tests/firmware/golden-digests.txt || true
