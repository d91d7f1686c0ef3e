#!/usr/bin/env python3
"""The installed package in Debian's Chromium and Firefox ESR, as a user meets it.

Runs as root in a mount and a network namespace of its own (see installed.sh):
overlays over /usr, /etc and /var take every change, so the machine itself stays
untouched, and only loopback is up. Each browser gets a profile before the install.
After `dpkg -i` each browser starts, as a user starts it (Debian's launchers, no
extension flags), with a fresh profile and then with the earlier one, on a first tab
of the local fax service's origin: its calls reach the agent without a reload, and
the demo page it leads to scans and prints. After `dpkg --purge` neither browser
gives the page the API any more.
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
FIREFOX_PREFS = "/etc/firefox-esr/zemko-agent.js"
STEPS = "gray,print"
# The first tab's line once its call has reached the agent.
FIRST_PAGE = "ZEMKO-FIRST-PAGE"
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


BROWSERS = (("chromium", InstalledChromium), ("firefox", InstalledFirefox))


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


def scan_and_print(stack, user, label, session_class):
    """The browser's first tab gets the page API without a reload, whether it is there
    before the page's first script or the extension brings it once active (the race of
    a browser's first start after the install); the demo page it then opens scans a
    gray page and prints through the installed extension."""
    uploads_before = len(stack.uploads())
    if os.path.exists(user.printed_pdf()):
        os.remove(user.printed_pdf())
    session = session_class(stack, user, label)
    driver = zemkostack.WindowDriver(stack, preview=False)
    driver.start()
    demo = stack.site_url("demo/index.html?auto=" + STEPS)
    session.start([stack.site_url("start/start.html#" + urllib.parse.quote(demo, safe=""))])
    status = session.wait(240)
    driver.stop()
    end_session(stack, session)
    uploads = stack.uploads()[uploads_before:]
    pages = zemkostack.pdf_pages(user.printed_pdf()) if os.path.exists(user.printed_pdf()) else 0
    first_page = [line for line in session.console_lines() if line.startswith(FIRST_PAGE)]
    print("%s, %s profile: %s; %s; %d page(s) uploaded; printed %d page(s); windows: %s"
          % (label, user.name, first_page[0] if first_page else "no API on the first page",
             session.verdicts() or "no verdict", len(uploads), pages, ", ".join(driver.actions)))
    if (not first_page or status != 0 or len(uploads) != 1 or not uploads[0].get("md5Match")
            or pages == 0):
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
    for path in (CHROMIUM_EXTENSION + "/manifest.json", FIREFOX_EXTENSION, FIREFOX_PREFS):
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
            for user in (users["fresh"], users["before"]):
                for label, session_class in BROWSERS:
                    scan_and_print(stack, user, label, session_class)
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
