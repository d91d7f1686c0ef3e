#!/usr/bin/env bash
# Unpacks the built .deb (in the given folder) into a scratch root and checks the layout.
set -euo pipefail
deb=$(ls "$1"/*.deb)
scratch=$(mktemp -d /tmp/zemko-deb.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"

fail() { echo "FAIL: $*"; exit 1; }
[ -x "$scratch/root/usr/bin/agentzemko" ] || fail "agentzemko not in /usr/bin"
plugins=$scratch/root/usr/lib/mozilla/plugins
[ -f "$plugins/libagent_zemko.so.1" ] || fail "libagent_zemko.so.1 not in /usr/lib/mozilla/plugins"
[ -e "$plugins/libagent_zemko.so" ] || fail "no libagent_zemko.so for browsers to load"
[ "$(readlink -f "$plugins/libagent_zemko.so")" = "$(readlink -f "$plugins/libagent_zemko.so.1")" ] \
  || fail "libagent_zemko.so is not the plug-in"
objdump -p "$plugins/libagent_zemko.so.1" | grep -q 'SONAME *libagent_zemko.so.1' || fail "soname"

# The browser side: the native messaging host, its manifests (each naming the
# installed host and only our extension) where Chromium, Google Chrome and Brave,
# Microsoft Edge, Vivaldi and Firefox look for them, and the extension.
[ -x "$scratch/root/usr/lib/zemko/zemko-nmhost" ] || fail "zemko-nmhost not in /usr/lib/zemko"
[ -x "$scratch/root/usr/lib/zemko/zemko-sane-worker" ] || fail "zemko-sane-worker not in /usr/lib/zemko"
[ -x "$scratch/root/usr/lib/zemko/zemko-orientation-worker" ] || fail "zemko-orientation-worker not in /usr/lib/zemko"
chrome_family="etc/chromium/native-messaging-hosts etc/opt/chrome/native-messaging-hosts
               etc/opt/edge/native-messaging-hosts etc/vivaldi/native-messaging-hosts"
for manifest in $chrome_family usr/lib/mozilla/native-messaging-hosts; do
  file=$scratch/root/$manifest/zemko_agent.json
  [ -f "$file" ] || fail "no $manifest/zemko_agent.json"
  python3 - "$file" <<'PY' || fail "$manifest/zemko_agent.json"
import json, sys
m = json.load(open(sys.argv[1]))
assert m["name"] == "zemko_agent" and m["type"] == "stdio", m
assert m["path"] == "/usr/lib/zemko/zemko-nmhost", m
allowed = m.get("allowed_origins", []) + m.get("allowed_extensions", [])
assert allowed in (["chrome-extension://pbojapncfofnciojdhbmfemjphgjainm/"], ["agent@zemko.example.com"]), m
PY
done
# The extension where Debian's browsers load it for every user: the unpacked tree
# for Chromium (nothing else in its folder, which the launcher loads whole), the
# .xpi named after the add-on id for Firefox, whose manifest is version 2.
chromium=$scratch/root/usr/share/chromium/extensions
[ "$(ls "$chromium")" = zemko-agent ] || fail "/usr/share/chromium/extensions holds $(ls "$chromium")"
for file in manifest.json background.js content.js page.js; do
  [ -f "$chromium/zemko-agent/$file" ] || fail "the Chromium extension lacks $file"
done
xpi="$scratch/root/usr/lib/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/agent@zemko.example.com.xpi"
[ -f "$xpi" ] || fail "no agent@zemko.example.com.xpi in Firefox's system extension folder"
python3 - "$xpi" "$chromium/zemko-agent" <<'PY' || fail "the .xpi"
import json, os, sys, zipfile
xpi = zipfile.ZipFile(sys.argv[1])
manifest = json.loads(xpi.read("manifest.json"))
assert manifest["manifest_version"] == 2 and "key" not in manifest, manifest
# Version 2 has no host_permissions: the pages the extension enters are permissions.
assert "host_permissions" not in manifest and "<all_urls>" in manifest["permissions"], manifest
assert manifest["browser_specific_settings"]["gecko"]["id"] == "agent@zemko.example.com", manifest
for name in os.listdir(sys.argv[2]):
    if name != "manifest.json":
        assert xpi.read(name) == open(os.path.join(sys.argv[2], name), "rb").read(), name
PY
for file in usr/share/doc/agentzemko/copyright usr/share/doc/agentzemko/changelog.gz \
            usr/share/man/man1/agentzemko.1.gz usr/share/man/man1/zemko-nmhost.1.gz \
            usr/share/applications/agentzemko.desktop usr/share/lintian/overrides/agentzemko; do
  [ -f "$scratch/root/$file" ] || fail "no /$file"
done
# Firefox ESR's preference that finds the extension in the first start after the
# install; it and the browsers' manifests under /etc are configuration files.
grep -qx 'pref("extensions.startupScanScopes", 8);' "$scratch/root/etc/firefox-esr/zemko-agent.js" \
  || fail "/etc/firefox-esr/zemko-agent.js does not scan the system add-ons at start-up"
conffiles=$(dpkg-deb -I "$deb" conffiles)
for file in $(printf '/%s/zemko_agent.json ' $chrome_family) /etc/firefox-esr/zemko-agent.js; do
  grep -qx "$file" <<<"$conffiles" || fail "$file is not a conffile"
done

# Debian's checker: no error and no warning.
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" || fail "lintian: $(lintian "$deb")"
else
  fail "lintian is not installed"
fi

# Only the deliverables: no test programs, headers or static libraries.
extra=$(cd "$scratch/root" && find . -type f ! -path ./usr/bin/agentzemko ! -path './usr/lib/mozilla/plugins/*' \
        ! -path './usr/share/doc/*' ! -path ./usr/lib/zemko/zemko-nmhost ! -path ./usr/lib/zemko/zemko-sane-worker \
        ! -path ./usr/lib/zemko/zemko-orientation-worker \
        ! -path './usr/share/chromium/extensions/zemko-agent/*' ! -path './usr/lib/mozilla/extensions/*' \
        ! -path '*/native-messaging-hosts/zemko_agent.json' ! -path './usr/share/man/man1/*' \
        ! -path ./usr/share/applications/agentzemko.desktop ! -path ./usr/share/lintian/overrides/agentzemko \
        ! -path ./etc/firefox-esr/zemko-agent.js)
[ -z "$extra" ] || fail "unexpected files: $extra"

depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt5core5a libqt5webkit5 libsane1 libopencv-imgproc libpng16-16 libgsoap libtesseract5; do
  echo "$depends" | grep -q "$lib" || fail "Depends lacks $lib: $depends"
done
echo "$(basename "$deb"): $depends"
echo PASS
