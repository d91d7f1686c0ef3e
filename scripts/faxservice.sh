#!/usr/bin/env bash
# Starts and stops the local fax service (tests/faxservice/faxservice.py) on loopback.
#   scripts/faxservice.sh start [--port N] [further faxservice.py options]
#       starts it in the background (port 0 or none: a free port) and prints the port
#   scripts/faxservice.sh stop
# Its pid, port, output (service.log), received pages and journal (store/,
# store/journal.jsonl) live in a private folder: $ZEMKO_FAXSERVICE_DIR when given
# (made 0700 when missing; refused unless it is the caller's own and nobody else
# may write to it), else one that `mktemp -d` made as
# ${TMPDIR:-/tmp}/zemko-faxservice.XXXXXX, found again by the next start and by stop.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
script=$root/tests/faxservice/faxservice.py
command=${1:-}
[ $# -gt 0 ] && shift

# A folder, not a link, of the caller's own that nobody else may write to.
private() {
  [ -d "$1" ] && [ ! -L "$1" ] && [ "$(stat -c %u "$1")" = "$(id -u)" ] &&
    [ $((0$(stat -c %a "$1") & 022)) -eq 0 ]
}

# The service's folder; with "make", one is made when there is none yet.
folder() {
  local given=${ZEMKO_FAXSERVICE_DIR:-} candidate
  if [ -n "$given" ]; then
    [ "$1" != make ] || [ -e "$given" ] || [ -L "$given" ] || mkdir -m 0700 "$given"
    if ! private "$given"; then
      echo "$given is not a private folder of this user" >&2
      exit 1
    fi
    echo "$given"
    return
  fi
  for candidate in "${TMPDIR:-/tmp}"/zemko-faxservice.??????; do
    if private "$candidate"; then
      echo "$candidate"
      return
    fi
  done
  [ "$1" != make ] || mktemp -d "${TMPDIR:-/tmp}/zemko-faxservice.XXXXXX"
}

# Whether the folder's pid file names its running service: a process of the caller's
# whose command line is the script with that folder's port file, not whatever took
# the number since.
running() {
  local pid
  [ -n "$dir" ] && [ -f "$dir/pid" ] || return 1
  pid=$(cat "$dir/pid")
  [[ $pid =~ ^[0-9]+$ ]] && [ "$(stat -c %u "/proc/$pid" 2>/dev/null)" = "$(id -u)" ] || return 1
  tr '\0' '\n' < "/proc/$pid/cmdline" 2>/dev/null |
    awk -v script="$script" -v port="$dir/port" '$0 == script { s = 1 } $0 == port { p = 1 } END { exit !(s && p) }'
}

case "$command" in
  start)
    dir=$(folder make)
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
    nohup python3 "$script" --port "$port" --port-file "$dir/port" \
      --store "$dir/store" "$@" > "$dir/service.log" 2>&1 &
    pid=$!
    echo "$pid" > "$dir/pid"
    echo "fax service folder: $dir" >&2
    for _ in $(seq 100); do
      if [ -s "$dir/port" ]; then
        cat "$dir/port"
        exit 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    echo "the fax service did not start; see $dir/service.log" >&2
    exit 1
    ;;
  stop)
    dir=$(folder find)
    if running; then
      pid=$(cat "$dir/pid")
      kill "$pid"
      for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
    fi
    [ -z "$dir" ] || rm -f "$dir/pid" "$dir/port"
    ;;
  *)
    echo "usage: $0 start [--port N] [faxservice.py options] | stop" >&2
    exit 2
    ;;
esac
