#!/usr/bin/env python3
"""The installed package in Debian's Chromium and Firefox ESR, as a user meets it.

Runs as root in a mount namespace of its own (see installed.sh): overlays over /usr,
/etc and /var take every change, so the machine itself stays untouched. Each browser
gets a profile before the install. After `dpkg -i` the demo page, from the local fax
service's origin, scans and prints in a fresh profile and in the earlier one of each
browser, started as a user starts them (Debian's launchers, no extension flags). After
`dpkg --purge` neither browser gives the page the API any more.
"""

import glob
import os
import shutil
import signal
import subprocess
import sys
import time
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import browsersession  # noqa: E402
import zemkostack  # noqa: E402

PAGES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "pages")
AGENT = "/usr/bin/agentzemko"
CHROMIUM_EXTENSION = "/usr/share/chromium/extensions/zemko-agent"
FIREFOX_EXTENSION = ("/usr/lib/mozilla/extensions/{ec8030f7-c20a-464f-9b0e-13a3a9e97384}/%s.xpi"
                     % browsersession.GECKO_ID)
STEPS = "gray,print"
# Only for reading the page's console: Firefox writes it to standard output on this pref.
FIREFOX_CONSOLE_PREF = 'pref("devtools.console.stdout.content", true);\n'


class Failure(Exception):
    pass


def run(command):
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        raise Failure("%s failed:\n%s%s" % (" ".join(command), done.stdout, done.stderr))
    return done.stdout


def overlay_system(scratch):
    """Every later change to /usr, /etc and /var lands in a tmpfs in `scratch` (which
    overlayfs accepts for its upper folders whatever the disk holds) and ends with
    this mount namespace."""
    layers = os.path.join(scratch, "layers")
    os.makedirs(layers)
    run(["mount", "-t", "tmpfs", "tmpfs", layers])
    for folder in ("/usr", "/etc", "/var"):
        upper, work = (os.path.join(layers, folder.strip("/") + suffix) for suffix in (".upper", ".work"))
        os.makedirs(upper)
        os.makedirs(work)
        run(["mount", "-t", "overlay", "overlay", "-o",
             "lowerdir=%s,upperdir=%s,workdir=%s" % (folder, upper, work), folder])
    with open("/etc/firefox-esr/firefox-esr.js", "a") as prefs:
        prefs.write(FIREFOX_CONSOLE_PREF)


class User:
    """A desktop user of their own: home, settings (the stack's agent settings) and the
    browsers' profiles wherever the browsers put them."""

    def __init__(self, stack, name):
        self.stack = stack
        self.name = name
        self.home = stack.path("users", name)
        self.config = os.path.join(self.home, ".config")
        os.makedirs(os.path.join(self.config, "zemko"))
        shutil.copy(stack.path("config", "zemko", "agent.conf"), os.path.join(self.config, "zemko"))

    def environment(self):
        env = self.stack.environment()
        env.update({"HOME": self.home, "XDG_CONFIG_HOME": self.config})
        return env

    def printed_pdf(self):
        return os.path.join(self.home, "print.pdf")


class InstalledSession:
    """A browser as the user starts it: Debian's launcher, the user's own profile."""

    def __init__(self, stack, user, label):
        super().__init__(stack, None)
        self.user = user
        self.log_path = stack.path("%s-%s.log" % (label, user.name))

    def environment(self):
        return self.user.environment()

    def close(self):
        # Firefox keeps what it learnt of its add-ons only when it is let to end by itself.
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                pass
        super().close()


class InstalledChromium(InstalledSession, browsersession.ChromiumSession):
    def profile(self):
        return os.path.join(self.user.config, "chromium")

    def command(self, urls):
        # Headless Chromium takes a throwaway profile unless it is told where the user's is.
        return (["/usr/bin/chromium"] + browsersession.CHROMIUM_FLAGS + ["--user-data-dir=" + self.profile()]
                + list(urls))

    def profile_made(self):
        return os.path.exists(os.path.join(self.profile(), "Default", "Preferences"))


class InstalledFirefox(InstalledSession, browsersession.FirefoxSession):
    def command(self, urls):
        return ["/usr/bin/firefox-esr", "--headless"] + list(urls)

    def _add_on_lists(self):
        """The profiles' lists of add-ons, wherever this Firefox keeps its profiles."""
        return [os.path.join(folder, "extensions.json") for folder, _, files in os.walk(self.user.home)
                if "extensions.json" in files]

    def profile_made(self):
        return bool(self._add_on_lists())

    def knows_the_add_on(self):
        """Both the add-on list and the start-up record Firefox starts add-ons from hold it."""
        lists = self._add_on_lists()
        records = [os.path.join(os.path.dirname(path), "addonStartup.json.lz4") for path in lists]
        texts = [read_bytes(path) for path in lists] + [read_mozlz4(path) for path in records]
        return bool(lists) and all(browsersession.GECKO_ID.encode() in text for text in texts)


BROWSERS = (("chromium", InstalledChromium), ("firefox", InstalledFirefox))


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def lz4_length(block, pos, length):
    """An LZ4 length: 15 in the token goes on in the following bytes."""
    if length == 15:
        while block[pos] == 255:
            length += 255
            pos += 1
        length += block[pos]
        pos += 1
    return length, pos


def read_mozlz4(path):
    """The text of one of Firefox's "mozLz40" files: a magic, the size, one LZ4 block."""
    data = read_bytes(path)
    if not data.startswith(b"mozLz40\0"):
        return b""
    block, out, pos = data[12:], bytearray(), 0
    while pos < len(block):
        token = block[pos]
        length, pos = lz4_length(block, pos + 1, token >> 4)
        out += block[pos:pos + length]
        pos += length
        if pos >= len(block):
            break
        offset = block[pos] | block[pos + 1] << 8
        length, pos = lz4_length(block, pos + 2, token & 15)
        for _ in range(length + 4):
            out.append(out[-offset])
    return bytes(out)


def end_session(stack, session):
    """Ends the browser and the agent it started, whose log is then kept beside the browser's."""
    session.close()
    end_agents(stack)
    for log in glob.glob(stack.path("agent.log*")):
        os.rename(log, session.log_path.replace(".log", "-" + os.path.basename(log)))


def end_agents(stack):
    """Ends the installed agents this test's browsers started (known by their settings)."""
    for pid in zemkostack.pids_running(AGENT):
        try:
            with open("/proc/%d/environ" % pid, "rb") as f:
                ours = stack.work.encode() in f.read()
        except OSError:
            continue
        if ours:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def make_profile(stack, user, label, session_class):
    session = session_class(stack, user, label + "-first")
    session.start(["about:blank"])
    deadline = time.time() + 60
    while not session.profile_made() and time.time() < deadline:
        time.sleep(0.5)
    time.sleep(2)
    session.close()
    if not session.profile_made():
        raise Failure("%s made no profile for %s (log: %s)" % (label, user.name, session.log_path))


def first_start_after_install(stack, user, label, session_class):
    """A Firefox profile made before the install looks into the system folder only in its
    delayed scan: the first start after the install finds the add-on, later ones run it."""
    session = session_class(stack, user, label + "-after-install")
    session.start(["about:blank"])
    deadline = time.time() + 60
    while not session.knows_the_add_on() and time.time() < deadline:
        time.sleep(0.5)
    session.close()
    if not session.knows_the_add_on():
        raise Failure("%s with the %s profile did not find the installed add-on (log: %s)"
                      % (label, user.name, session.log_path))


def scan_and_print(stack, user, label, session_class, reload_first=False):
    """The demo page scans a gray page and prints through the installed extension. With
    `reload_first` a start page reloads itself until it gets the API, then opens the demo
    page: Firefox may start an add-on it knew from before only after the first page loaded."""
    uploads_before = len(stack.uploads())
    if os.path.exists(user.printed_pdf()):
        os.remove(user.printed_pdf())
    session = session_class(stack, user, label)
    driver = zemkostack.WindowDriver(stack, preview=False)
    driver.start()
    page = stack.site_url("demo/index.html?auto=" + STEPS)
    if reload_first:
        page = stack.site_url("start/start.html#" + urllib.parse.quote(page, safe=""))
    session.start([page])
    status = session.wait(240)
    driver.stop()
    end_session(stack, session)
    uploads = stack.uploads()[uploads_before:]
    pages = zemkostack.pdf_pages(user.printed_pdf()) if os.path.exists(user.printed_pdf()) else 0
    print("%s, %s profile: %s; %d page(s) uploaded; printed %d page(s); windows: %s"
          % (label, user.name, session.verdicts() or "no verdict", len(uploads), pages, ", ".join(driver.actions)))
    if status != 0 or len(uploads) != 1 or not uploads[0].get("md5Match") or pages == 0:
        raise Failure("%s with the %s profile did not scan and print through the installed extension "
                      "(console: %s; log: %s)" % (label, user.name, session.console_lines()[-5:], session.log_path))


def has_no_api(stack, user, label, session_class):
    session = session_class(stack, user, label + "-purged")
    session.start([stack.site_url("demo/index.html")])
    deadline = time.time() + 60
    while not session.verdicts() and time.time() < deadline:
        time.sleep(0.5)
    end_session(stack, session)
    lines = session.console_lines()
    print("%s after the purge, %s profile: %s" % (label, user.name, session.verdicts() or "no verdict"))
    if not any(line.startswith("ZEMKO-RESULT FAIL plug-in not loaded") for line in lines):
        raise Failure("%s still gives the page the API after the purge (console: %s; log: %s)"
                      % (label, lines[-5:], session.log_path))


def check_files(present):
    for path in (CHROMIUM_EXTENSION + "/manifest.json", FIREFOX_EXTENSION):
        if os.path.exists(path) != present:
            raise Failure("%s is %s after %s" % (path, "missing" if present else "still there",
                                                 "the install" if present else "the purge"))


def main():
    deb, build, scratch = sys.argv[1:4]
    overlay_system(scratch)
    with zemkostack.Stack(build, browser="chromium", service_args=["--site", "start=" + PAGES]) as stack:
        try:
            users = {name: User(stack, name) for name in ("before", "fresh")}
            for label, session_class in BROWSERS:
                make_profile(stack, users["before"], label, session_class)
            run(["dpkg", "-i", deb])
            check_files(True)
            for label, session_class in BROWSERS:
                scan_and_print(stack, users["fresh"], label, session_class)
            first_start_after_install(stack, users["before"], "firefox", InstalledFirefox)
            for label, session_class in BROWSERS:
                scan_and_print(stack, users["before"], label, session_class, reload_first=True)
            run(["dpkg", "--purge", "agentzemko"])
            check_files(False)
            for label, session_class in BROWSERS:
                has_no_api(stack, users["before"], label, session_class)
        except Failure as failure:
            print("FAIL: %s\nWorking folder: %s" % (failure, stack.work))
            stack.keep = True
            return 1
        finally:
            end_agents(stack)
    print("PASS")
    return 0


if __name__ == "__main__":
    sys.exit(main())
