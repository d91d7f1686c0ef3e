#!/usr/bin/env bash
# The built package installed into a private mount namespace (test_installed.py lays
# overlays over the system there) and used through Debian's Chromium and Firefox ESR,
# in a private network namespace with loopback only, as on a machine off the network.
set -euo pipefail
deb=$(ls "$1"/*.deb)
build=$2
if [ "$(id -u)" != 0 ]; then
  echo "SKIP: installing the package in a private mount namespace needs root"
  exit 77
fi
scratch=$(mktemp -d /tmp/zemko-installed.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
unshare --mount --propagation private --net \
  sh -c 'ip link set lo up && exec python3 "$@"' sh "$(dirname "$0")/test_installed.py" "$deb" "$build" "$scratch"
