#!/usr/bin/env bash
# The main job: builds the system and starts the agent in the tray.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEMKO_BUILD_DIR:-$root/build}

bash "$root/scripts/build.sh"
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$build/agent/agentzemko"
fi
exec "$build/agent/agentzemko"
