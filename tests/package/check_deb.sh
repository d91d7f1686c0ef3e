#!/usr/bin/env bash
# Builds the .deb with CPack, unpacks it into a scratch root and checks the layout.
set -euo pipefail
build=$1
scratch=$(mktemp -d /tmp/zemko-deb.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out/*.deb)
dpkg-deb -x "$deb" "$scratch/root"

fail() { echo "FAIL: $*"; exit 1; }
[ -x "$scratch/root/usr/bin/agentzemko" ] || fail "agentzemko not in /usr/bin"
plugins=$scratch/root/usr/lib/mozilla/plugins
[ -f "$plugins/libagent_zemko.so.1" ] || fail "libagent_zemko.so.1 not in /usr/lib/mozilla/plugins"
[ -e "$plugins/libagent_zemko.so" ] || fail "no libagent_zemko.so for browsers to load"
[ "$(readlink -f "$plugins/libagent_zemko.so")" = "$(readlink -f "$plugins/libagent_zemko.so.1")" ] \
  || fail "libagent_zemko.so is not the plug-in"
objdump -p "$plugins/libagent_zemko.so.1" | grep -q 'SONAME *libagent_zemko.so.1' || fail "soname"

# Only the deliverables: no test programs, headers or static libraries.
extra=$(cd "$scratch/root" && find . -type f ! -path ./usr/bin/agentzemko ! -path './usr/lib/mozilla/plugins/*' \
        ! -path './usr/share/doc/*')
[ -z "$extra" ] || fail "unexpected files: $extra"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt5core5a libqt5webkit5 libsane1 libopencv-imgproc libpng16-16 libgsoap; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
echo "$(basename "$deb"): $depends"
echo PASS
