#!/usr/bin/env bash
# Set-up, build and the whole test suite. Tests that need X run on one Xvfb display.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEMKO_BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh"
cd "$build"
bash "$root/scripts/withxvfb.sh" \
  ctest --output-on-failure -j2 --timeout 600 "$@"
