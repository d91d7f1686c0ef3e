#!/usr/bin/env bash
# Runs a command with DISPLAY set to a private Xvfb server and ends the server after it.
# Xvfb names its display through -displayfd, so nothing waits for a start-up signal that a
# loaded machine may deliver before the waiter is ready (xvfb-run's race).
set -euo pipefail
fifo_dir=$(mktemp -d)
trap 'rm -rf "$fifo_dir"' EXIT
mkfifo "$fifo_dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$fifo_dir/display" &
xvfb=$!
display=""
read -r -t 60 display <"$fifo_dir/display" || true
if [ -z "$display" ]; then
  kill "$xvfb" 2>/dev/null || true
  echo "withxvfb: Xvfb did not start" >&2
  exit 1
fi
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; rm -rf "$fifo_dir"' EXIT
status=0
DISPLAY=":$display" "$@" || status=$?
exit "$status"
