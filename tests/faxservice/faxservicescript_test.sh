#!/usr/bin/env bash
# scripts/faxservice.sh keeps its files in a folder of the caller's own and signals
# only its own service: another user who made a folder first, or a process that took
# a stale pid, gets nothing from it. Needs root to act as the other user (nobody).
set -uo pipefail
tool=$1
if [ "$(id -u)" != 0 ]; then
  echo "needs root to act as a second user"
  exit 77
fi
shared=$(mktemp -d)
chmod 1777 "$shared"
export TMPDIR=$shared
victim=
failures=0
cleanup() {
  [ -z "$victim" ] || kill "$victim" 2>/dev/null
  "$tool" stop > /dev/null 2>&1
  rm -rf "$shared"
}
trap cleanup EXIT

check() {
  local what=$1
  shift
  if "$@"; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}
as_nobody() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"
}
refused() {
  ! ZEMKO_FAXSERVICE_DIR=$1 "$tool" start > /dev/null 2>&1 && [ -z "$(ls -A "$1" 2> /dev/null)" ]
}
answers() {
  python3 -c 'import sys, urllib.request; urllib.request.urlopen("http://127.0.0.1:%s/control" % sys.argv[1], timeout=5)' "$1"
}

# Folders given by the caller that are not theirs alone.
as_nobody mkdir -m 0777 "$shared/foreign"
check "another user's folder is refused" refused "$shared/foreign"
mkdir -m 0777 "$shared/open" && chmod 0777 "$shared/open"
check "a folder others may write to is refused" refused "$shared/open"
mkdir -m 0700 "$shared/target"
ln -s "$shared/target" "$shared/link"
check "a link is refused" refused "$shared/link"

# A folder another user made under the name the tool would pick is passed over.
as_nobody mkdir -m 0777 "$shared/zemko-faxservice.AAAAAA"
as_nobody mkdir -m 0777 "$shared/zemko-faxservice"
port=$("$tool" start --port 0 --upload refuse 2> /dev/null)
check "the service starts and prints its port" answers "$port"
check "the planted folders stay empty" test -z "$(find "$shared/zemko-faxservice.AAAAAA" "$shared/zemko-faxservice" -mindepth 1)"
own=$(find "$shared" -maxdepth 1 -name 'zemko-faxservice.??????' -user 0 -perm 0700)
check "its folder is a new private one" test -n "$own" -a -f "$own/pid" -a -d "$own/store"
service=$(cat "$own/pid")
check "a second start is refused while it runs" bash -c "! '$tool' start 2> /dev/null"
"$tool" stop
check "stop ends the service" bash -c "! kill -0 $service 2> /dev/null"

# A given folder of the caller's own is used, made when missing.
export ZEMKO_FAXSERVICE_DIR=$shared/given
"$tool" start > /dev/null 2>&1
check "a missing given folder is made private" test "$(stat -c %a "$shared/given")" = 700 -a -f "$shared/given/port"

# Its pid file names another process (the service died, its number was reused).
kill "$(cat "$shared/given/pid")"
sleep 60 &
victim=$!
echo "$victim" > "$shared/given/pid"
"$tool" stop
check "stop leaves a process that is not the service alone" kill -0 "$victim"

exit $((failures > 0))
