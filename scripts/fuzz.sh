#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build-fuzz/) and runs each for
# a short time (FUZZ_SECONDS, default 20). Crashes are kept in build-fuzz/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DP16_BUILD_FUZZ=ON -DP16_BUILD_TESTS=OFF -DP16_BUILD_BENCH=OFF -DP16_BUILD_UI=OFF >/dev/null
cmake --build build-fuzz
mkdir -p build-fuzz/crashes
for exe in build-fuzz/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  mkdir -p "build-fuzz/corpus/$name"
  echo "== $name (${SECONDS_EACH} s)"
  seeds=fuzz/corpus/"${name#fuzz_}"
  [ -d "$seeds" ] || seeds=""
  "$exe" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -artifact_prefix="build-fuzz/crashes/$name-" \
    "build-fuzz/corpus/$name" $seeds 2>&1 | tail -n 2
done
