"""Current browsers with the extension, for the demo and the end-to-end tests.

A session starts headless Chromium or Firefox ESR on a page, with the build's
extension (the unpacked tree, Firefox's .xpi) and a native messaging host
manifest for the build's host, in a profile of its own under the stack's
scratch folder. The page's console lines are collected (the same lines the test
browser prints), and the session ends the browser once the page has written its
"ZEMKO-RESULT" line.
"""

import json
import os
import re
import shutil
import subprocess
import threading
import time
import urllib.parse

HOST_NAME = "zemko_agent"
CHROMIUM_ID = "pbojapncfofnciojdhbmfemjphgjainm"
GECKO_ID = "agent@zemko.example.com"
RESULT = "ZEMKO-RESULT"

# Headless, off the network, the page's console on standard error; as root Chromium
# runs only without its sandbox.
CHROMIUM_FLAGS = ["--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                  "--disable-popup-blocking", "--enable-logging=stderr", "--v=0"]

FIREFOX_PREFS = {
    "xpinstall.signatures.required": False,
    "extensions.autoDisableScopes": 0,
    "extensions.enabledScopes": 15,
    "devtools.console.stdout.content": True,
    "browser.shell.checkDefaultBrowser": False,
    "browser.startup.homepage_override.mstone": "ignore",
    "datareporting.policy.dataSubmissionEnabled": False,
    "toolkit.telemetry.reportingpolicy.firstRun": False,
    "app.update.auto": False,
    "browser.aboutwelcome.enabled": False,
    "dom.disable_open_during_load": False,
}


class BrowserSession:
    """One browser process; `lines` are the page's console lines in order."""

    # Console line in the browser's log: group 1 is the text the page logged.
    CONSOLE = None

    def __init__(self, stack, host):
        self.stack = stack
        self.host = host
        self.proc = None
        self.lines = []
        self.log_path = stack.path("browser.err")
        self.result = threading.Event()
        self._lock = threading.Lock()
        self._readers = []

    def host_manifest(self, allowed):
        return {"name": HOST_NAME, "description": "Zemko agent (test build)", "path": self.host,
                "type": "stdio", **allowed}

    @staticmethod
    def write_json(path, value):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            json.dump(value, f)

    def start(self, urls):
        if len(urls) > 1:
            # Headless browsers take one page on the command line; it opens the others.
            urls = [self.stack.site_url("pages/tabs.html?" + urllib.parse.urlencode([("open", u) for u in urls]))]
        self.proc = subprocess.Popen(self.command(urls), env=self.environment(),
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True, errors="replace", start_new_session=True,
                                     **self.process_options())
        log = open(self.log_path, "w")
        for stream in (self.proc.stdout, self.proc.stderr):
            reader = threading.Thread(target=self._read, args=(stream, log), daemon=True)
            reader.start()
            self._readers.append(reader)

    def environment(self):
        return self.stack.environment()

    def process_options(self):
        """More of subprocess.Popen's arguments, for a session that needs them."""
        return {}

    def _read(self, stream, log):
        for line in stream:
            log.write(line)
            log.flush()
            match = self.CONSOLE.search(line.rstrip("\n"))
            if not match:
                continue
            text = self.unquote(match.group(1))
            with self._lock:
                self.lines.append(text)
            if text.startswith(RESULT):
                self.result.set()

    @staticmethod
    def unquote(text):
        return text

    def console_lines(self):
        with self._lock:
            return list(self.lines)

    def wait(self, timeout, results=1):
        """Waits for `results` verdict lines; 0 when every one is PASS."""
        deadline = time.time() + timeout
        while len(self.verdicts()) < results and time.time() < deadline and self.proc.poll() is None:
            self.result.wait(1)
            self.result.clear()
        verdicts = self.verdicts()
        return 0 if len(verdicts) >= results and all(v == RESULT + " PASS" for v in verdicts) else 1

    def verdicts(self):
        return [line for line in self.console_lines() if line.startswith(RESULT)]

    def pid(self):
        return self.proc.pid if self.proc else None

    def close(self):
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, 9)
            except ProcessLookupError:
                pass
            self.proc.wait()
        for reader in self._readers:
            reader.join(timeout=5)


class ChromiumSession(BrowserSession):
    CONSOLE = re.compile(r':CONSOLE[^\]]*\] "(.*)", source: ')

    def command(self, urls):
        profile = self.stack.path("chromium")
        self.write_json(os.path.join(profile, "NativeMessagingHosts", HOST_NAME + ".json"),
                        self.host_manifest({"allowed_origins": ["chrome-extension://%s/" % CHROMIUM_ID]}))
        return (["chromium"] + CHROMIUM_FLAGS + ["--load-extension=" + self.stack.extension,
                                                 "--user-data-dir=" + profile] + list(urls))


class FirefoxSession(BrowserSession):
    CONSOLE = re.compile(r'^console\.(?:log|info|warn|error): (.*)$')

    def command(self, urls):
        profile = self.stack.path("firefox")
        os.makedirs(os.path.join(profile, "extensions"), exist_ok=True)
        shutil.copyfile(self.stack.xpi, os.path.join(profile, "extensions", GECKO_ID + ".xpi"))
        with open(os.path.join(profile, "user.js"), "w") as prefs:
            for key, value in FIREFOX_PREFS.items():
                prefs.write("user_pref(%s, %s);\n" % (json.dumps(key), json.dumps(value)))
        self.write_json(self.stack.path("home", ".mozilla", "native-messaging-hosts", HOST_NAME + ".json"),
                        self.host_manifest({"allowed_extensions": [GECKO_ID]}))
        return ["firefox-esr", "--headless", "--no-remote", "--profile", profile] + list(urls)

    @staticmethod
    def unquote(text):
        # Firefox quotes a logged string when it is the only argument.
        if len(text) >= 2 and text[0] == text[-1] == '"':
            try:
                return json.loads(text)
            except ValueError:
                return text[1:-1]
        return text


SESSIONS = {"chromium": ChromiumSession, "firefox": FirefoxSession}


def available(kind):
    return shutil.which({"chromium": "chromium", "firefox": "firefox-esr"}[kind]) is not None
