#!/usr/bin/env bash
# Sets up, builds and starts p16. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
exec ./build/src/p16 "$@"
