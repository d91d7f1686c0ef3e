#!/usr/bin/env bash
# Installs what is missing and builds the project into build/ (or $ZEMKO_BUILD_DIR):
# everything, or only the targets named in $ZEMKO_BUILD_TARGETS.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEMKO_BUILD_DIR:-$root/build}
read -ra targets <<<"${ZEMKO_BUILD_TARGETS:-}"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j"$(nproc)" ${targets[@]+--target "${targets[@]}"}
