#!/usr/bin/env bash
# Starts and stops the local fax service (tests/faxservice/faxservice.py) on loopback.
#   scripts/faxservice.sh start [--port N] [further faxservice.py options]
#       starts it in the background (port 0 or none: a free port) and prints the port
#   scripts/faxservice.sh stop
# Its pid, port, output, received pages and journal live in $ZEMKO_FAXSERVICE_DIR
# (default /tmp/zemko-faxservice): store/, store/journal.jsonl, service.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${ZEMKO_FAXSERVICE_DIR:-/tmp/zemko-faxservice}
command=${1:-}
[ $# -gt 0 ] && shift

running() {
  [ -f "$dir/pid" ] && kill -0 "$(cat "$dir/pid")" 2>/dev/null
}

case "$command" in
  start)
    if running; then
      echo "already running on port $(cat "$dir/port")" >&2
      exit 1
    fi
    port=0
    if [ "${1:-}" = "--port" ]; then
      port=$2
      shift 2
    fi
    mkdir -p "$dir/store"
    rm -f "$dir/port"
    nohup python3 "$root/tests/faxservice/faxservice.py" --port "$port" --port-file "$dir/port" \
      --store "$dir/store" "$@" > "$dir/service.log" 2>&1 &
    echo $! > "$dir/pid"
    for _ in $(seq 100); do
      if [ -s "$dir/port" ]; then
        cat "$dir/port"
        exit 0
      fi
      running || break
      sleep 0.1
    done
    echo "the fax service did not start; see $dir/service.log" >&2
    exit 1
    ;;
  stop)
    if running; then
      pid=$(cat "$dir/pid")
      kill "$pid"
      for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
    rm -f "$dir/pid" "$dir/port"
    ;;
  *)
    echo "usage: $0 start [--port N] [faxservice.py options] | stop" >&2
    exit 2
    ;;
esac
