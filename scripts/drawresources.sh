#!/usr/bin/env bash
# Redraws the agent's raster pictures (separator line, About logo) into agent/app/res/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
g++ -std=c++17 -fPIC -Wall -Wextra -o "$work/drawresources" "$root/scripts/drawresources.cpp" \
    $(pkg-config --cflags --libs Qt5Gui)
QT_QPA_PLATFORM=offscreen "$work/drawresources" "$root/agent/app/res"
