"""The page API in current browsers: the extension and its native messaging host
in headless Chromium and Firefox ESR, against the real agent, SANE's test
scanner, the local fax service and the window driver, under X."""

import http.server
import json
import os
import select
import shlex
import socket
import sys
import threading
import time
import unittest
import urllib.parse

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "scripts"))
import zemkostack  # noqa: E402

BUILD = os.environ.get("ZEMKO_BUILD_DIR", os.path.join(ROOT, "build"))
NO_AGENT_HOST = os.path.join(BUILD, "tests", "webext", "noagent", "zemko-nmhost")


def built_version():
    """The version the build put into common/zemkoversion.h."""
    with open(os.path.join(BUILD, "common", "zemkoversion.h")) as header:
        for line in header:
            if line.startswith("#define ZEMKO_VERSION "):
                return json.loads(line.split(" ", 2)[2])
    raise AssertionError("no ZEMKO_VERSION in the generated header")


class SandboxingSite:
    """The test pages from a second origin of this machine; one asked for with
    "sandbox" in its query comes with the header that sandboxes it."""

    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=os.path.join(ROOT, "tests", "webext", "pages"), **kwargs)

        def end_headers(self):
            if "sandbox" in self.path.partition("?")[2].split("&"):
                self.send_header("Content-Security-Policy", "sandbox allow-scripts")
            super().end_headers()

        def log_message(self, format, *args):
            pass

    def __init__(self):
        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), self.Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def origin(self):
        return "http://127.0.0.1:%d" % self.server.server_address[1]

    def url(self, page):
        return "%s/%s" % (self.origin(), page)

    def close(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()


class ChromiumWithoutTheExtension(zemkostack.browsersession.ChromiumSession):
    """Chromium started without the extension, which it installs later through its
    DevTools pipe (it reads commands on its descriptor 3 and answers on 4), as when
    the extension arrives while the browser shows a page."""

    def command(self, urls):
        command = [arg for arg in super().command(urls) if not arg.startswith("--load-extension=")]
        return command[:1] + ["--remote-debugging-pipe", "--enable-unsafe-extension-debugging"] + command[1:]

    def process_options(self):
        self.commands, self.to_browser = os.pipe()
        self.from_browser, self.answers = os.pipe()

        # Descriptors Python opens are not inherited: only these two reach the browser.
        def take_the_pipe():
            os.dup2(self.commands, 3)
            os.dup2(self.answers, 4)
        return {"preexec_fn": take_the_pipe, "close_fds": False}

    def start(self, urls):
        super().start(urls)
        os.close(self.commands)
        os.close(self.answers)

    def install_extension(self, timeout=30):
        """The id of the extension the browser has loaded, or its answer when it has not."""
        request = {"id": 1, "method": "Extensions.loadUnpacked", "params": {"path": self.stack.extension}}
        os.write(self.to_browser, json.dumps(request).encode() + b"\0")
        answer = b""
        deadline = time.time() + timeout
        while b"\0" not in answer and select.select([self.from_browser], [], [], max(0, deadline - time.time()))[0]:
            chunk = os.read(self.from_browser, 65536)
            if not chunk:
                break
            answer += chunk
        reply = json.loads(answer.split(b"\0")[0] or b"{}")
        return reply.get("result", {}).get("id", reply)

    def close(self):
        super().close()
        for descriptor in (self.to_browser, self.from_browser):
            os.close(descriptor)


class FirefoxWithoutTheExtension(zemkostack.browsersession.FirefoxSession):
    """Firefox started without the add-on, which it installs later, as a temporary
    add-on, through its Marionette port (length-prefixed JSON on loopback)."""

    def command(self, urls):
        command = super().command(urls)
        profile = self.stack.path("firefox")
        os.remove(os.path.join(profile, "extensions", zemkostack.browsersession.GECKO_ID + ".xpi"))
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = probe.getsockname()[1]
        with open(os.path.join(profile, "user.js"), "a") as prefs:
            prefs.write('user_pref("marionette.port", %d);\n' % self.port)
        return command[:1] + ["--marionette"] + command[1:]

    @staticmethod
    def receive(connection):
        head = b""
        while not head.endswith(b":"):
            head += connection.recv(1)
        length = int(head[:-1])
        body = b""
        while len(body) < length:
            body += connection.recv(length - len(body))
        return json.loads(body)

    def call(self, connection, number, name, parameters):
        message = json.dumps([0, number, name, parameters]).encode()
        connection.sendall(b"%d:%s" % (len(message), message))
        return self.receive(connection)

    def install_extension(self, timeout=30):
        """The id of the add-on the browser has installed, or its answer when it has not."""
        deadline = time.time() + timeout
        while True:
            try:
                connection = socket.create_connection(("127.0.0.1", self.port), timeout=timeout)
                break
            except OSError:
                if time.time() > deadline:
                    raise
                time.sleep(0.1)
        with connection:
            self.receive(connection)
            self.call(connection, 1, "WebDriver:NewSession", {})
            reply = self.call(connection, 2, "Addon:Install", {"path": self.stack.xpi, "temporary": True})
        return reply[3].get("value", reply) if reply[2] is None else reply


class WebExtension:
    """The cases; each subclass names its browser."""

    BROWSER = None

    def start(self, steps="", urls=None, service_args=(), preview=True, host=None, results=1,
              while_running=None, also_allowed=(), host_delay=0):
        self.stack = zemkostack.Stack(BUILD, service_args=service_args, browser=self.BROWSER)
        self.addCleanup(self.stack.close)
        self.allow(also_allowed)
        if host:
            self.stack.host = host
        if host_delay:
            self.stack.host = self.delayed(self.stack.host, host_delay)
        zemkostack.kill_agents(self.stack.agent)
        self.driver = zemkostack.WindowDriver(self.stack, preview=preview)
        self.driver.start()
        self.addCleanup(self.driver.stop)
        pages = urls or ["demo/index.html" + ("?auto=" + urllib.parse.quote(steps) if steps else "")]
        pages = [self.stack.site_url(url[1], host=url[0]) if isinstance(url, tuple) else
                 url if url.startswith("http:") else self.stack.site_url(url) for url in pages]
        # Through the page that waits until the browser has loaded the extension.
        self.stack.open_page(urls=[self.stack.site_url(
            "pages/tabs.html?" + urllib.parse.urlencode([("open", page) for page in pages]))])
        if while_running:
            while_running()
        self.status = self.stack.wait_page(timeout=270, results=results)
        self.driver.stop()

    def delayed(self, host, seconds):
        """A host that starts `seconds` late, as a slow machine's does: the browser
        holds what the page sends until it reads."""
        path = self.stack.path("delayed-host")
        with open(path, "w") as f:
            f.write("#!/bin/sh\nsleep %d\nexec %s \"$@\"\n" % (seconds, shlex.quote(host)))
        os.chmod(path, 0o755)
        return path

    def scan_mode(self):
        """The scan mode in the settings the host and the agent share."""
        with open(self.stack.path("config", "zemko", "agent.conf")) as f:
            return next(int(line.split("=", 1)[1]) for line in f if line.startswith("scan_mode="))

    def allow(self, origins):
        """Adds `origins` to the allowed ones the stack wrote."""
        path = self.stack.path("config", "zemko", "agent.conf")
        with open(path) as f:
            text = f.read()
        with open(path, "w") as f:
            f.write(text.replace("allowed-origins=", "allowed-origins=" + "".join(o + ", " for o in origins)))

    def diagnostics(self):
        browser = zemkostack.read_text(self.stack.path("browser.err"))[-3000:]
        return ("\n--- page console ---\n%s\n--- window driver: %s\n--- browser log (tail) ---\n%s"
                "\n--- agent log (tail) ---\n%s" % ("\n".join(self.stack.console_lines()), self.driver.actions,
                                                  browser, self.stack.agent_log()[-3000:]))

    def assertPagePassed(self):
        self.assertEqual(self.status, 0, self.diagnostics())

    def codes(self, kind):
        return [state for _, state, _, _ in self.stack.states(kind)]

    def test_gray_scan_reaches_the_service_as_a_fax_page(self):
        self.start("gray")
        self.assertPagePassed()
        states = self.stack.states("scan")
        self.assertEqual(states[0][1:3], (1, 5))
        self.assertTrue(json.loads(states[0][3])["name"])
        self.assertEqual([c for c in self.codes("scan") if c != 4], [1, 2, 3, 5, 6])
        progress = [info for _, s, info, _ in states if s == 4]
        self.assertTrue(progress)
        self.assertEqual(progress, sorted(set(progress)))
        uploads = self.stack.uploads()
        self.assertEqual(len(uploads), 1)
        self.assertTrue(uploads[0]["md5Match"])
        self.assertEqual(str(uploads[0]["messageId"]), "3640")
        info = zemkostack.png_info(self.stack.stored_file(uploads[0]))
        self.assertEqual((info["width"], info["depth"], info["color_type"]), (1678, 8, 0))

    def test_colour_scan_is_uploaded(self):
        self.start("color")
        self.assertPagePassed()
        self.assertEqual([c for c in self.codes("scan") if c != 4], [1, 2, 3, 5, 6])
        uploads = self.stack.uploads()
        self.assertEqual(len(uploads), 1)
        self.assertTrue(uploads[0]["fileName"].endswith(".jpg"))
        self.assertIsNotNone(zemkostack.jpeg_size(self.stack.stored_file(uploads[0])))

    def test_print_with_the_dialog_accepted(self):
        self.start("print", service_args=["--pages", "2"])
        self.assertPagePassed()
        self.assertEqual(self.codes("print"), [1, 2, 3])
        self.assertEqual(zemkostack.pdf_pages(self.stack.printed_pdf()), 2)

    def test_stop_during_the_upload_ends_the_job_without_6(self):
        self.start("stop", service_args=["--read-rate", "4000"], preview=False)
        self.assertPagePassed()
        codes = self.codes("scan")
        self.assertIn(4, codes)
        self.assertNotIn(6, codes)
        self.assertNotIn(-4, codes)

    def assertOwnCallbacks(self, *callbacks):
        """Each callback saw its own job from start to end, and only that."""
        for name in callbacks:
            self.assertEqual([c for c in self.codes(name) if c != 4], [1, 2, 3, 5, 6], self.diagnostics())

    def test_two_elements_keep_their_own_callbacks(self):
        self.start(urls=["pages/parallel.html?elements=2"], preview=False)
        self.assertPagePassed()
        self.assertOwnCallbacks("e0", "e1")

    def test_calls_made_while_the_page_is_parsed_reach_the_agent(self):
        # Pages written for the plug-in call right after the element, long before the
        # host can have started: the API is there at once and the call waits for it.
        self.start(urls=["pages/early.html?end=6&version=" + built_version()], preview=False, host_delay=3)
        self.assertPagePassed()
        self.assertOwnCallbacks("e0")

    def test_early_calls_reach_a_late_host_in_order(self):
        # The host cannot start the agent: the scan ends with -1; the two scan modes
        # set after it arrive in the order they were set, the last one stays.
        self.start(urls=["pages/early.html?end=-1&modes=5,1&version=" + built_version()], host=NO_AGENT_HOST,
                   host_delay=3)
        self.assertPagePassed()
        self.assertEqual(self.codes("e0"), [-1], self.diagnostics())
        self.assertEqual(self.scan_mode(), 1, self.diagnostics())

    def test_two_tabs_keep_their_own_callbacks(self):
        self.start(urls=["pages/parallel.html?tag=a&done=first", "pages/parallel.html?tag=b&after=first"],
                   preview=False, results=2)
        self.assertPagePassed()
        self.assertOwnCallbacks("a0", "b0")

    def test_page_of_an_origin_not_allowed_has_no_api(self):
        # The same service named "localhost" is another origin than the service's own.
        self.start(urls=["pages/probe.html?expect=api", ("localhost", "pages/probe.html?expect=none")],
                   host=NO_AGENT_HOST, results=2)
        self.assertPagePassed()

    def test_sandboxed_frames_of_an_allowed_origin_have_no_api(self):
        # Frames sandboxed by their attribute or by the header of their answer, and a
        # whole page sandboxed by its header: their origin is opaque, whatever their URL.
        site = SandboxingSite()
        self.addCleanup(site.close)
        self.start(urls=[site.url("sandboxed.html"), site.url("probe.html?expect=none&sandbox")],
                   host=NO_AGENT_HOST, results=4, also_allowed=[site.origin()])
        self.assertPagePassed()
        self.assertEqual(len(self.stack.session.verdicts()), 4, self.diagnostics())

    def test_host_killed_mid_job_gives_one_minus_1(self):
        # The kill waits for the agent's own log, not the page's console: a browser may
        # pass console lines on seconds late, after the job has ended. The slow service
        # keeps the upload, and so the job, going for a while.
        def kill_host_once_uploading():
            deadline = time.time() + 180
            while time.time() < deadline and "mime_read" not in self.stack.agent_log():
                time.sleep(0.1)
            self.assertIn("mime_read", self.stack.agent_log(), self.diagnostics())
            pids = self.stack.host_pids()
            self.assertTrue(pids, self.diagnostics())
            for pid in pids:
                os.kill(pid, 9)
        self.start(urls=["pages/killed.html"], service_args=["--read-rate", "2000"], preview=False,
                   while_running=kill_host_once_uploading)
        self.assertPagePassed()
        codes = self.codes("scan")
        self.assertEqual(codes.count(-1), 1, self.diagnostics())
        self.assertEqual(codes[-1], -1)
        self.assertNotIn(6, codes)

    def test_arguments_follow_the_shared_rules(self):
        self.start(urls=["pages/args.html?version=" + built_version()], host=NO_AGENT_HOST)
        self.assertPagePassed()

    def test_a_page_shown_before_the_extension_came_gets_the_api(self):
        # The page is there first; the extension, once installed, brings it the API
        # and its scan goes through without a reload.
        self.stack = zemkostack.Stack(BUILD, browser=self.BROWSER)
        self.addCleanup(self.stack.close)
        zemkostack.kill_agents(self.stack.agent)
        self.driver = zemkostack.WindowDriver(self.stack, preview=False)
        self.driver.start()
        self.addCleanup(self.driver.stop)
        session = self.WITHOUT_THE_EXTENSION(self.stack, self.stack.host)
        self.stack.session = session
        session.start([self.stack.site_url("pages/late.html")])
        deadline = time.time() + 30
        while "WAITING for the extension" not in session.console_lines() and time.time() < deadline:
            time.sleep(0.1)
        self.assertIn("WAITING for the extension", session.console_lines(), self.diagnostics())
        self.assertEqual(session.install_extension(), self.EXTENSION_ID)
        self.status = session.wait(240)
        self.driver.stop()
        self.assertPagePassed()
        self.assertOwnCallbacks("e0")


@unittest.skipUnless(zemkostack.browsersession.available("chromium"), "chromium is not installed")
class Chromium(WebExtension, unittest.TestCase):
    BROWSER = "chromium"
    WITHOUT_THE_EXTENSION = ChromiumWithoutTheExtension
    EXTENSION_ID = zemkostack.browsersession.CHROMIUM_ID


@unittest.skipUnless(zemkostack.browsersession.available("firefox"), "firefox-esr is not installed")
class Firefox(WebExtension, unittest.TestCase):
    BROWSER = "firefox"
    WITHOUT_THE_EXTENSION = FirefoxWithoutTheExtension
    EXTENSION_ID = zemkostack.browsersession.GECKO_ID


if __name__ == "__main__":
    unittest.main()
