#!/usr/bin/env bash
# Set-up, build, then every benchmark beside its peer, printed as one table.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEMKO_BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh"
exec bash "$root/scripts/withxvfb.sh" python3 "$root/scripts/bench.py" --build "$build" "$@"
