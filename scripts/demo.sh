#!/usr/bin/env bash
# The main job: set-up, build, then the whole system on embedded defaults (SANE's test
# scanner, the local test fax service, the demo page in the test browser with the
# plug-in, which starts the agent). With a display you click through the page; without
# one it runs on a virtual display of its own (Xvfb), drives the windows itself and
# prints a summary.
# `--browser chromium|firefox`: the same page in headless Chromium or Firefox ESR with
# the extension and its native messaging host, always driven automatically.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZEMKO_BUILD_DIR:-$root/build}
browser=testbrowser
if [ "${1:-}" = "--browser" ]; then
  browser=${2:?"--browser needs chromium or firefox"}
fi

# Only what the demo runs: the agent, the plug-in and the test browser, the native
# host and the extension. scripts/test.sh builds the rest.
ZEMKO_BUILD_TARGETS="agentzemko agent_zemko_realagent zemkotestbrowser zemko-nmhost-realagent zemkoextension" \
  bash "$root/scripts/build.sh"
if [ -n "${DISPLAY:-}" ] && [ "$browser" = testbrowser ]; then
  exec python3 "$root/scripts/demo.py" --build "$build"
fi
exec python3 "$root/scripts/demo.py" --build "$build" --headless --browser "$browser"
