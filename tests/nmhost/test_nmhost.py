"""zemko-nmhost alone over pipes: framing faults, origins, settings, and one
agent connection per page element against the scripted peer agent."""

import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

BUILD = os.environ.get("ZEMKO_BUILD_DIR", "build")
HOST = os.path.join(BUILD, "tests", "webext", "noagent", "zemko-nmhost")
PEER = os.path.join(BUILD, "tests", "plugin", "zemkopeer")
ORIGIN = "http://127.0.0.1:8080"
LIMIT = 1024 * 1024


def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def frame(body):
    return struct.pack("=I", len(body)) + body


def message(**fields):
    fields.setdefault("frame", "1")
    fields.setdefault("origin", ORIGIN)
    return frame(json.dumps(fields).encode())


HELLO = message(type="hello")

# (name, bytes written, error text expected or None, whether the input then ends)
FAULTS = [
    ("short length", b"\x05\x00", None, True),
    ("length past the end", struct.pack("=I", 100) + b'{"type":', None, True),
    ("zero length", frame(b""), "empty message", False),
    ("over the limit", struct.pack("=I", LIMIT + 1) + b" " * (LIMIT + 1), "message too large", False),
    ("invalid UTF-8", frame(b'{"type":"hello","frame":"\xff\xfe"}'), "invalid UTF-8", False),
    ("not JSON", frame(b"hello?"), "not a JSON object", False),
    ("JSON but no object", frame(b"[1,2]"), "not a JSON object", False),
    ("unknown type", message(type="launch"), "unknown message type", False),
    ("unknown method", message(type="call", element="1", method="Format", args={}), "unknown method", False),
    ("refused arguments", message(type="call", element="1", method="DoScan",
                                  args={"jobId": 1, "apiKey": "", "messageId": 1, "faxType": 1}), "apiKey", False),
]


class Host:
    def __init__(self, config, host=HOST, log=None, **env):
        self.log_path = log
        self.log = open(log, "w") if log else subprocess.DEVNULL
        # Unbuffered: select() must see every byte not yet taken.
        self.proc = subprocess.Popen([host, "chrome-extension://test/"], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=self.log, bufsize=0,
                                     env=dict(os.environ, XDG_CONFIG_HOME=config, XDG_CACHE_HOME=config, **env))

    def write(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def read(self, timeout=5):
        """The next message, or None when none came in time or the output ended."""
        import select
        ready, _, _ = select.select([self.proc.stdout], [], [], timeout)
        if not ready:
            return None
        head = self.read_exactly(4)
        if len(head) < 4:
            return None
        return json.loads(self.read_exactly(struct.unpack("=I", head)[0]))

    def read_exactly(self, count):
        data = b""
        while len(data) < count:
            piece = self.proc.stdout.read(count - len(data))
            if not piece:
                break
            data += piece
        return data

    def read_until(self, predicate, timeout=10):
        deadline = time.time() + timeout
        seen = []
        while time.time() < deadline:
            reply = self.read(deadline - time.time())
            if reply is None:
                break
            seen.append(reply)
            if predicate(reply):
                return seen
        raise AssertionError("not seen; got %s\nhost log:\n%s" % (seen, read_text(self.log_path) if self.log_path else ""))

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()
        if self.log != subprocess.DEVNULL:
            self.log.close()


class NativeHost(unittest.TestCase):
    def setUp(self):
        self.config = tempfile.mkdtemp(prefix="zemko-nmhost.")
        self.addCleanup(shutil.rmtree, self.config, True)
        self.write_settings("service-url=http://127.0.0.1:8080/services/zemkoplugin\n")

    def write_settings(self, text):
        os.makedirs(os.path.join(self.config, "zemko"), exist_ok=True)
        with open(os.path.join(self.config, "zemko", "agent.conf"), "w") as f:
            f.write("[General]\n" + text)

    def host(self, log=None, **env):
        host = Host(self.config, log=log, **env)
        self.addCleanup(host.close)
        return host

    def peer(self, socket, log, **env):
        """The scripted agent listening on `socket`, once it listens."""
        peer = subprocess.Popen([PEER], env=dict(os.environ, ZEMKO_PEER_SOCKET=socket, ZEMKO_PEER_LOG=log,
                                                 ZEMKO_PEER_STEP_MS="50", **env))
        self.addCleanup(lambda: (peer.kill(), peer.wait()))
        deadline = time.time() + 5
        while "listening" not in read_text(log) and time.time() < deadline:
            time.sleep(0.05)
        self.assertIn("listening", read_text(log))
        return peer

    def test_framing_faults_get_an_error_reply_and_never_end_the_host(self):
        for name, data, error, ends in FAULTS:
            with self.subTest(name):
                host = self.host()
                host.write(data)
                if ends:
                    host.proc.stdin.close()
                    self.assertEqual(host.proc.wait(timeout=5), 0)
                    continue
                reply = host.read()
                self.assertEqual(reply["type"], "error", reply)
                self.assertIn(error, reply["message"])
                host.write(HELLO)
                self.assertEqual(host.read()["type"], "hello")

    def test_origins_are_judged_by_the_allowed_list(self):
        cases = [
            ("", "http://127.0.0.1:8080", True),
            ("", "https://127.0.0.1", False),
            ("", "https://127.0.0.1:8080", False),
            ("", "http://127.0.0.1:8081", False),
            ("", "http://localhost:8080", False),
            ("allowed-origins=https://*.example.org, file://\n", "https://fax.example.org", True),
            ("allowed-origins=https://*.example.org, file://\n", "https://example.org", False),
            ("allowed-origins=https://*.example.org, file://\n", "file://", True),
            ("allowed-origins=https://*.example.org, file://\n", "http://127.0.0.1:8080", False),
            ("allowed-origins=http://Fax.Example.com:80\n", "http://fax.example.com", True),
        ]
        for settings, origin, allowed in cases:
            with self.subTest(settings=settings, origin=origin):
                self.write_settings("service-url=http://127.0.0.1:8080/services/zemkoplugin\n" + settings)
                host = self.host()
                host.write(message(type="hello", origin=origin))
                self.assertEqual(host.read()["type"], "hello" if allowed else "refused")
                host.write(message(type="call", origin=origin, element="1", method="SetScanMode",
                                   args={"mode": 5}))
                if not allowed:
                    self.assertEqual(host.read()["type"], "refused")
                host.close()

    def test_settings_are_read_written_and_pushed_when_they_change(self):
        self.write_settings("service-url=http://127.0.0.1:8080/x\nselected_scanner=test:0\nscan_mode=5\n")
        host = self.host()
        host.write(HELLO)
        self.assertEqual(host.read()["settings"], {"scan_mode": 5, "selected_scanner": "test:0"})
        host.write(message(type="call", element="1", method="SetScanMode", args={"mode": 1}))
        self.assertEqual(host.read()["settings"], {"scan_mode": 1, "selected_scanner": ""})
        with open(os.path.join(self.config, "zemko", "agent.conf")) as f:
            self.assertNotIn("selected_scanner", f.read())
        start = time.time()
        self.write_settings("service-url=http://127.0.0.1:8080/x\nselected_scanner=other\nscan_mode=5\n")
        # The file is rewritten in place, so a push caught between truncation and content may
        # come first; the new settings must follow within the time.
        changed = {"scan_mode": 5, "selected_scanner": "other"}
        host.read_until(lambda m: m["type"] == "settings" and m["settings"] == changed)
        self.assertLess(time.time() - start, 1.5)

    def test_settings_reach_only_the_allowed_frames(self):
        self.write_settings("service-url=http://127.0.0.1:8080/x\nscan_mode=5\n")
        host = self.host()
        greetings = [("1", ORIGIN, "hello"), ("2", "http://127.0.0.1:8081", "refused"), ("3", ORIGIN, "hello"),
                     ("4", "null", "refused")]
        for frame_id, origin, answer in greetings:
            host.write(message(type="hello", frame=frame_id, origin=origin))
            self.assertEqual(host.read(), {"type": answer, "frame": frame_id, **(
                {"settings": {"scan_mode": 5, "selected_scanner": ""}} if answer == "hello" else {})})
        # A refused frame cannot change the settings either.
        host.write(message(type="call", frame="2", origin="http://127.0.0.1:8081", element="1",
                           method="SetScanMode", args={"mode": 1}))
        self.assertEqual(host.read()["type"], "refused")

        for change, closing, frames in [({"scan_mode": 2, "selected_scanner": "test:0"}, None, {"1", "3"}),
                                        ({"scan_mode": 3, "selected_scanner": "test:0"}, "3", {"1"})]:
            with self.subTest(frames=frames):
                if closing:
                    host.write(message(type="close", frame=closing))
                self.write_settings("service-url=http://127.0.0.1:8080/x\nselected_scanner=test:0\n"
                                    "scan_mode=%d\n" % change["scan_mode"])
                received = []
                deadline = time.time() + 3
                while time.time() < deadline:
                    reply = host.read(max(0.0, deadline - time.time()))
                    if reply is None:
                        break
                    received.append(reply)
                final = {m.get("frame") for m in received if m["type"] == "settings" and m["settings"] == change}
                self.assertEqual(final, frames, received)
                self.assertTrue(all(m.get("frame") in frames for m in received), received)

    def test_each_element_has_its_own_agent_connection(self):
        log = os.path.join(self.config, "peer.log")
        peer = subprocess.Popen([PEER], env=dict(os.environ, ZEMKO_PEER_LOG=log, ZEMKO_PEER_STEP_MS="50"))
        self.addCleanup(lambda: (peer.kill(), peer.wait()))
        deadline = time.time() + 5
        while not os.path.exists("/tmp/zemkosocket") and time.time() < deadline:
            time.sleep(0.05)
        host = self.host()
        host.write(message(type="call", element="a", method="DoScan",
                           args={"jobId": 7, "apiKey": "key", "messageId": 3, "faxType": 1}))
        host.write(message(type="call", element="b", method="SelectScanner", args={}))
        wanted = {("a", 6), ("b", 0)}
        seen = host.read_until(lambda m: wanted.discard((m.get("element"), m.get("state"))) or not wanted)
        states = [m for m in seen if m["type"] == "state"]
        self.assertEqual([m["state"] for m in states if m["element"] == "a"], [1, 2, 3, 4, 5, 6])
        self.assertTrue(all(m["kind"] == 100 for m in states if m["element"] == "a"))
        self.assertEqual([m for m in states if m["element"] == "a"][0]["description"], "Сканер «Тест»: А4, 200 dpi")
        self.assertEqual([m["description"] for m in states if m["element"] == "b"], ["Тестовый сканер Ω"])
        with open(log) as f:
            connections = {line.split("conn=")[1].split()[0] for line in f if line.startswith("request")}
        self.assertEqual(len(connections), 2)

    def test_elements_are_capped_per_frame_and_per_host(self):
        log = os.path.join(self.config, "peer.log")
        self.peer("/tmp/zemkosocket", log)
        scan = {"apiKey": "key", "messageId": 3, "faxType": 1}
        # (frames and their element counts in the order called, the elements refused)
        cases = [
            ([("1", 9)], {("1", "e8")}),
            ([("1", 8), ("2", 8), ("3", 8), ("4", 8), ("5", 3)],
             {("5", "e0"), ("5", "e1"), ("5", "e2")}),
        ]
        for layout, refused in cases:
            with self.subTest(layout=layout):
                accepts = read_text(log).count("accept conn=")
                host_log = os.path.join(self.config, "host.log")
                host = self.host(log=host_log)
                calls = [(f, "e%d" % i) for f, count in layout for i in range(count)]
                for job, (frame_id, element) in enumerate(calls, 1):
                    host.write(message(type="call", frame=frame_id, element=element, method="DoScan",
                                       args=dict(scan, jobId=job)))
                ends = {}
                host.read_until(lambda m: m.get("type") == "state" and (
                    ends.setdefault((m["frame"], m["element"]), []).append(m["state"]) or
                    len([e for e in ends.values() if e[-1] in (6, -1)]) == len(calls)), timeout=30)
                self.assertEqual({key for key, states in ends.items() if states == [-1]}, refused, ends)
                self.assertTrue(all(states[-1] == 6 for key, states in ends.items() if key not in refused), ends)
                self.assertEqual(read_text(log).count("accept conn=") - accepts, len(calls) - len(refused))
                self.assertEqual(read_text(host_log).count("Refused element"), len(refused))
                # A closed frame makes room again.
                host.write(message(type="close", frame="1"))
                host.write(message(type="call", frame="9", element="e0", method="DoScan", args=dict(scan, jobId=99)))
                host.read_until(lambda m: m.get("frame") == "9" and m.get("state") == 6)
                host.close()

    @unittest.skipUnless(os.geteuid() == 0, "needs root to run the peer as another user")
    def test_another_users_agent_on_the_shared_socket_sends_us_to_the_runtime_socket(self):
        runtime = os.path.join(self.config, "runtime")
        os.mkdir(runtime, 0o700)
        foreign_log = os.path.join(self.config, "foreign.log")
        own_log = os.path.join(self.config, "own.log")
        self.peer("/tmp/zemkosocket", foreign_log, ZEMKO_PEER_USER="nobody")
        self.assertNotEqual(os.stat("/tmp/zemkosocket").st_uid, os.geteuid())
        self.peer(os.path.join(runtime, "zemkosocket"), own_log)
        host = self.host(XDG_RUNTIME_DIR=runtime)
        host.write(message(type="call", element="a", method="DoScan",
                           args={"jobId": 7, "apiKey": "key", "messageId": 3, "faxType": 1}))
        seen = host.read_until(lambda m: m.get("type") == "state" and m["state"] == 6)
        self.assertEqual([m["state"] for m in seen if m["type"] == "state"], [1, 2, 3, 4, 5, 6])
        self.assertEqual(read_text(own_log).count("cmd=100"), 1, read_text(own_log))
        self.assertNotIn("request", read_text(foreign_log))

    def stuck_socket(self, path):
        """A server at `path` that never accepts, its queue of 0 already taken."""
        if os.path.lexists(path):
            os.unlink(path)
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(path)
        server.listen(0)
        queued = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        queued.connect(path)
        self.addCleanup(lambda: (queued.close(), server.close(), os.unlink(path)))

    def test_a_socket_that_never_accepts_fails_the_call_and_the_host_still_ends(self):
        runtime = os.path.join(self.config, "runtime")
        os.mkdir(runtime, 0o700)
        self.stuck_socket("/tmp/zemkosocket")
        host = self.host(log=os.path.join(self.config, "host.log"), XDG_RUNTIME_DIR=runtime,
                         ZEMKO_CONNECT_TIMEOUT_MS="200")
        scan = {"jobId": 7, "apiKey": "key", "messageId": 3, "faxType": 1}
        host.write(message(type="call", element="a", method="DoScan", args=scan))
        seen = host.read_until(lambda m: m.get("type") == "state" and m["state"] == -1, timeout=15)
        self.assertEqual([m["element"] for m in seen if m["type"] == "state"], ["a"])
        # A second element is connecting when the browser goes.
        host.write(message(type="call", element="b", method="DoScan", args=scan))
        time.sleep(0.1)
        started = time.time()
        host.proc.stdin.close()
        self.assertEqual(host.proc.wait(timeout=5), 0)
        self.assertLess(time.time() - started, 1.0)

    def test_closing_the_input_ends_the_host_and_its_connections(self):
        host = self.host()
        host.write(message(type="call", element="a", method="DoScan",
                           args={"jobId": 7, "apiKey": "key", "messageId": 3, "faxType": 1}))
        time.sleep(0.2)
        host.proc.stdin.close()
        self.assertEqual(host.proc.wait(timeout=5), 0)


if __name__ == "__main__":
    unittest.main()
