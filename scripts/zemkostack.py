"""The whole system on one machine, for the demo and the end-to-end tests.

A `Stack` runs, in a scratch folder of its own: the local test fax service on a
free loopback port, a settings store whose "service-url" points at it, SANE's
`test` backend as the only scanner, and the test browser showing the demo page
with the plug-in, which starts the build's agent as it would for a user.
`WindowDriver` plays the user under X: it answers the agent's windows (scanner
choice, scan window, print dialog) with xdotool, once for each request of the
agent's log.
"""

import glob
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import tempfile
import threading
import time
import urllib.parse

import browsersession

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SCAN_WINDOW = "Сканирование"
SELECT_WINDOW = "Выбор сканера"
PRINT_DIALOG = "Print"


class StackError(Exception):
    pass


def read_text(path):
    """A whole text file, empty when it is missing."""
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def pids_running(executable):
    """Pids of processes whose program file is `executable`."""
    pids = []
    target = os.path.realpath(executable)
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            if os.path.realpath(os.readlink("/proc/%s/exe" % entry)) == target:
                pids.append(int(entry))
        except OSError:
            pass
    return pids


def kill_agents(agent):
    """Ends every process of this build's agent (and only those)."""
    pids = pids_running(agent)
    for pid in pids:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    deadline = time.time() + 5
    while time.time() < deadline and pids_running(agent):
        time.sleep(0.1)
    for pid in pids_running(agent):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return pids


class Stack:
    def __init__(self, build, sane_mode="Color", picture="Color pattern", service_args=(), keep=False,
                 browser="testbrowser"):
        self.build = os.path.abspath(build)
        self.agent = os.path.join(self.build, "agent", "agentzemko")
        self.browser_kind = browser
        self.session = None
        if browser == "testbrowser":
            self.browser = os.path.join(self.build, "tests", "plugin", "zemkotestbrowser")
            self.plugins = os.path.join(self.build, "tests", "plugin", "plugins-realagent")
            needed = (self.agent, self.browser, self.plugins)
        else:
            self.extension = os.path.join(self.build, "extension", "unpacked")
            self.xpi = os.path.join(self.build, "extension", "zemko-agent.xpi")
            self.host = os.path.join(self.build, "tests", "webext", "realagent", "zemko-nmhost")
            needed = (self.agent, self.extension, self.xpi, self.host)
        self.work = tempfile.mkdtemp(prefix="zemko-stack.")
        self.keep = keep
        self.service = None
        self.port = None
        self.browser_proc = None
        self.console = []
        self._console_lock = threading.Lock()
        for path in needed:
            if not os.path.exists(path):
                raise StackError("not built: %s" % path)
        self._write_sane_config(sane_mode, picture)
        self._start_service(service_args)
        self._write_settings()

    # --- set-up -----------------------------------------------------------------------

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def _write_sane_config(self, mode, picture):
        os.makedirs(self.path("sane"), exist_ok=True)
        with open(self.path("sane", "dll.conf"), "w") as f:
            f.write("test\n")
        with open(self.path("sane", "test.conf"), "w") as f:
            f.write('number_of_devices 1\nmode %s\ndepth 8\ntest-picture "%s"\n'
                    "br_x 200.0\nbr_y 200.0\n" % (mode, picture))

    def _start_service(self, extra):
        os.makedirs(self.path("store"), exist_ok=True)
        port_file = self.path("service.port")
        with open(self.path("service.log"), "w") as log:
            self.service = subprocess.Popen(
                ["python3", os.path.join(ROOT, "tests", "faxservice", "faxservice.py"), "--port", "0",
                 "--port-file", port_file, "--store", self.path("store"),
                 "--site", "demo=" + os.path.join(ROOT, "demo"),
                 "--site", "pages=" + os.path.join(ROOT, "tests", "webext", "pages"),
                 "--site", "rules=" + os.path.join(ROOT, "tests", "pageapi")] + list(extra),
                stdout=log, stderr=subprocess.STDOUT)
        deadline = time.time() + 10
        while time.time() < deadline:
            port = read_text(port_file).strip()
            if port:
                self.port = int(port)
                return
            if self.service.poll() is not None:
                break
            time.sleep(0.05)
        raise StackError("the fax service did not start: " + read_text(self.path("service.log")))

    def service_url(self):
        return "http://127.0.0.1:%d/services/zemkoplugin" % self.port

    def _write_settings(self):
        os.makedirs(self.path("config", "zemko"), exist_ok=True)
        with open(self.path("config", "zemko", "agent.conf"), "w") as f:
            # The demo page is a local file: allow file:// pages besides the service's own.
            f.write("[General]\nlog-level=4\nlog-file=%s\nservice-url=%s\nallowed-origins=%s\n"
                    % (self.path("agent.log"), self.service_url(),
                       ", ".join(["file://", "http://127.0.0.1:%d" % self.port])))
        os.makedirs(self.path("home"), exist_ok=True)

    def control_service(self, **settings):
        """Changes how the fax service answers the next requests."""
        import urllib.request
        request = urllib.request.Request("http://127.0.0.1:%d/control" % self.port,
                                         data=json.dumps(settings).encode(), method="POST",
                                         headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=5) as answer:
            return json.loads(answer.read())

    def environment(self):
        env = dict(os.environ)
        env.update({
            "XDG_CONFIG_HOME": self.path("config"),
            "XDG_CACHE_HOME": self.path("cache"),
            "SANE_CONFIG_DIR": self.path("sane"),
            "HOME": self.path("home"),
        })
        env.pop("QT_QPA_PLATFORM", None)
        return env

    def plugin_host_environment(self):
        """The test browser loads our plug-in into an uninstrumented program: a sanitizer
        runtime, when one is named, has to come first. Current browsers only start our
        native host, which carries its runtime itself."""
        env = self.environment()
        if os.environ.get("ZEMKO_BROWSER_PRELOAD"):
            env["LD_PRELOAD"] = os.environ["ZEMKO_BROWSER_PRELOAD"]
        return env

    # --- the browser ------------------------------------------------------------------

    def site_url(self, page, host="127.0.0.1"):
        """A page the fax service serves: "demo/index.html", "pages/<test page>"."""
        return "http://%s:%d/%s" % (host, self.port, page)

    def open_page(self, steps="", timeout=600, urls=None):
        """Starts the browser on the demo page; `steps` runs it automatically. A
        current browser may be given other `urls` of the service's site instead."""
        if self.browser_kind != "testbrowser":
            page = self.site_url("demo/index.html")
            if steps:
                page += "?auto=" + urllib.parse.quote(steps)
            self.session = browsersession.SESSIONS[self.browser_kind](self, self.host)
            self.session.start(urls or [page])
            return
        url = "file://" + os.path.join(ROOT, "demo", "index.html")
        if steps:
            url += "?auto=" + urllib.parse.quote(steps)
        with open(self.path("browser.err"), "w") as errors:
            self.browser_proc = subprocess.Popen(
                [self.browser, self.plugins, url, str(timeout)], env=self.plugin_host_environment(),
                stdout=subprocess.PIPE, stderr=errors, text=True)
        self._reader = threading.Thread(target=self._read_console, daemon=True)
        self._reader.start()

    def _read_console(self):
        pattern = re.compile(r"^console: (.*) \(\S*:\d+\)$")
        for line in self.browser_proc.stdout:
            match = pattern.match(line.rstrip("\n"))
            if match:
                with self._console_lock:
                    self.console.append(match.group(1))

    def console_lines(self):
        if self.session:
            return self.session.console_lines()
        with self._console_lock:
            return list(self.console)

    def wait_page(self, timeout, results=1):
        """Waits for the page's verdict; returns the browser's exit status (0: passed)."""
        if self.session:
            return self.session.wait(timeout, results)
        try:
            return self.browser_proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.browser_proc.kill()
            return self.browser_proc.wait()

    def states(self, kind=None):
        """(kind, state, info, description) of every state the page received."""
        result = []
        for line in self.console_lines():
            parts = line.split(" ", 4)
            if parts[0] == "STATE" and len(parts) >= 4:
                entry = (parts[1], int(parts[2]), int(parts[3]), parts[4] if len(parts) > 4 else "")
                if kind is None or entry[0] == kind:
                    result.append(entry)
        return result

    def agent_log(self):
        """Every agent's log of this stack: a later agent keeps the first file and writes
        one named after it plus the time."""
        return "".join(read_text(path) for path in sorted(glob.glob(self.path("agent.log*"))))

    def agent_pids(self):
        return pids_running(self.agent)

    # --- what the service received ------------------------------------------------------

    def journal(self):
        try:
            with open(self.path("store", "journal.jsonl")) as f:
                return [json.loads(line) for line in f if line.strip()]
        except OSError:
            return []

    def uploads(self):
        return [entry for entry in self.journal() if entry.get("operation") == "addDocumentToFax"]

    def stored_file(self, entry):
        return entry.get("storedAs") or self.path("store", entry.get("fileName", ""))

    def printed_pdf(self):
        return self.path("home", "print.pdf")

    def host_pids(self):
        return pids_running(self.host) if self.browser_kind != "testbrowser" else []

    def close(self):
        if self.session:
            self.session.close()
        if self.browser_proc and self.browser_proc.poll() is None:
            self.browser_proc.kill()
            self.browser_proc.wait()
        # The agent the plug-in started shares the browser's output pipe: once it is gone
        # the console reader sees the end of the pipe.
        kill_agents(self.agent)
        if self.browser_proc:
            self._reader.join(timeout=5)
            self.browser_proc.stdout.close()
        if self.service and self.service.poll() is None:
            self.service.terminate()
            try:
                self.service.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.service.kill()
        if not self.keep:
            shutil.rmtree(self.work, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class WindowDriver(threading.Thread):
    """Plays the user: picks the first scanner, takes a preview, scans, accepts printing.

    It follows the agent's cycles, not the windows' visibility: each window is served once
    for every request the agent's log shows for it, so a window the agent hides and shows
    again within one poll is served again."""

    # Window title, the agent's log line that opens a cycle of that window, and the action.
    WINDOWS = ((SELECT_WINDOW, "ContinueSelectScanner", "_select_scanner"),
               (SCAN_WINDOW, "ContinueScan", "_scan"),
               (PRINT_DIALOG, "OnEmitPrint", "_print"))

    def __init__(self, stack, preview=True, feeder=False):
        super().__init__(daemon=True)
        self.stack = stack
        self.preview = preview
        self.feeder = feeder
        self.stopped = threading.Event()
        self.actions = []

    def stop(self):
        self.stopped.set()
        self.join(timeout=5)

    @staticmethod
    def _visible(name):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % name],
                               capture_output=True, text=True)
        ids = found.stdout.split()
        return ids[0] if ids else None

    @staticmethod
    def _click(window, x, y):
        subprocess.run(["xdotool", "mousemove", "--window", window, str(x), str(y), "click", "1"],
                       capture_output=True)

    def _log_count(self, text):
        return self.stack.agent_log().count(text)

    def _wait_log(self, text, count, timeout):
        deadline = time.time() + timeout
        while time.time() < deadline and not self.stopped.is_set():
            if self._log_count(text) >= count:
                return True
            time.sleep(0.1)
        return False

    def _press(self, name, x, y, answer, timeout):
        """Clicks a button of the window until the agent's log shows its `answer` (a click
        may be lost while the window is still being laid out under load)."""
        count = self._log_count(answer)
        while not self.stopped.is_set():
            window = self._visible(name)
            if window is None:
                return False
            self._click(window, x, y)
            if self._wait_log(answer, count + 1, timeout):
                return True
        return False

    def _select_scanner(self, window):
        self._click(window, 40, 10)           # first entry of "scannerList"
        time.sleep(0.3)
        if self._press(SELECT_WINDOW, 165 + 49, 115 + 13, "OnSelectScanner", 10):  # "btn_ok"
            self.actions.append("selected scanner")

    def _choose_feeder(self, window):
        self._click(window, 5 + 47, 423 + 13)        # "sourceBox": Flatbed, then the feeder
        time.sleep(0.5)
        subprocess.run(["xdotool", "key", "Down", "Return"], capture_output=True)
        time.sleep(0.3)
        self.actions.append("feeder chosen")

    def _scan(self, window):
        time.sleep(0.5)
        if self.feeder:
            self._choose_feeder(window)
        if self.preview:
            previews = self._log_count("OnSetPreviewImage")
            if self._press(SCAN_WINDOW, 103 + 49, 423 + 13, "OnPreview", 10):  # "previewButton"
                if self._wait_log("OnSetPreviewImage", previews + 1, 60):
                    self.actions.append("preview shown")
            time.sleep(0.5)
        if self._press(SCAN_WINDOW, 205 + 50, 423 + 13, "OnScan", 10):   # "scanButton"
            self.actions.append("scan pressed")

    def _print(self, window):
        # The dialog takes Return only once it has the focus: press until it is gone.
        while not self.stopped.is_set():
            time.sleep(0.5)
            subprocess.run(["xdotool", "key", "--window", window, "Return"], capture_output=True)
            deadline = time.time() + 5
            while time.time() < deadline and self._visible(PRINT_DIALOG) == window:
                time.sleep(0.2)
            if self._visible(PRINT_DIALOG) != window:
                self.actions.append("print accepted")
                return

    def run(self):
        served = {name: self._log_count(opened) for name, opened, _ in self.WINDOWS}
        while not self.stopped.is_set():
            for name, opened, act in self.WINDOWS:
                cycles = self._log_count(opened)
                if cycles <= served[name]:
                    continue
                window = self._visible(name)
                if window is None:
                    continue
                served[name] = cycles
                getattr(self, act)(window)
            time.sleep(0.2)


class VirtualDisplay:
    """An X server of its own for headless runs. Xvfb names the display it took on a pipe
    once it accepts clients, so no start-up signal can be missed under load."""

    def __enter__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24",
                                      "-noreset", "-nolisten", "tcp"],
                                     pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as answer:
            number = answer.readline().strip()
        if not number:
            self.proc.wait()
            raise StackError("the virtual display (Xvfb) did not start")
        os.environ["DISPLAY"] = ":" + number
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()


def visible_windows():
    """Titles of the windows on the screen, for telling what a user would see."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], capture_output=True, text=True)
    titles = []
    for window in found.stdout.split():
        name = subprocess.run(["xdotool", "getwindowname", window], capture_output=True, text=True).stdout.strip()
        if name and name not in titles:
            titles.append(name)
    return titles


# --- reading pages and documents --------------------------------------------------------

def png_info(path):
    """Width, height, bit depth, colour type and pHYs (x, y, unit) of a PNG file."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise StackError("not a PNG: " + path)
    info = {"phys": None, "phys_before_idat": False}
    pos = 8
    seen_idat = False
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            info.update(zip(("width", "height", "depth", "color_type"), struct.unpack(">IIBB", body[:10])))
        elif kind == b"pHYs":
            info["phys"] = struct.unpack(">IIB", body)
            info["phys_before_idat"] = not seen_idat
        elif kind == b"IDAT":
            seen_idat = True
        pos += 12 + length
    return info


def jpeg_size(path):
    """Width and height of a JPEG file, or None when it is no JPEG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] != b"\xff\xd8":
        return None
    pos = 2
    while pos + 9 < len(data):
        if data[pos] != 0xFF:
            pos += 1
            continue
        marker = data[pos + 1]
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        if marker in (0xC0, 0xC1, 0xC2):
            height, width = struct.unpack(">HH", data[pos + 5:pos + 9])
            return width, height
        pos += 2 + length
    return None


def pdf_pages(path):
    found = subprocess.run(["pdfinfo", path], capture_output=True, text=True)
    match = re.search(r"^Pages:\s+(\d+)", found.stdout, re.M)
    return int(match.group(1)) if match else 0
