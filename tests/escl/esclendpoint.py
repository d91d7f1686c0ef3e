#!/usr/bin/env python3
"""A small eSCL scanner on loopback for tests (Python standard library only).

Serves, under /eSCL, what a driverless network scanner serves to a SANE backend:
  GET    ScannerCapabilities      a platen and a feeder (simplex, and duplex with --duplex),
                                  RGB24 and Grayscale8, JPEG, 75/150/300 dpi
  GET    ScannerStatus            Idle; the feeder "ScannerAdfLoaded" or "ScannerAdfEmpty"
  POST   ScanJobs                 201 Created with the job's Location
  GET    ScanJobs/ID/NextDocument the job's next page as image/jpeg; 404 when it has no more
  DELETE ScanJobs/ID              the job ends
Pages are the JPEG files given, sent as they are whatever the request's area and resolution.
A platen job has the one --platen page; a feeder job has all --sheet pages (every job finds
the feeder full again), with --duplex the sheets are front, back, front, back... and a simplex
job takes the fronts. A feeder without sheets answers the job's first page with 404 and
reports itself empty.

Command line:
  esclendpoint.py [--port 0] [--port-file FILE] [--model TEXT]
                  [--platen JPEG] [--sheet JPEG]... [--duplex]
                  [--silent-after BYTES] [--silent-page N] [--scan-time SECONDS]

  --port 0 picks a free port, written to --port-file once the socket listens.
  --scan-time (default 0.5): every page is answered after this long, as a scanner takes
  time to scan it. Answered at once, a whole stack can end before sane-airscan's sane_start
  looks at its job, and it then reports the end of the stack instead of the first page.
  --silent-after: page N (--silent-page, 1-based within a job, default 1) is announced
  with its full length, BYTES of it are sent, then the connection falls silent until the
  client goes away or the endpoint stops. Other requests are still answered.

Control (same port): POST /control with a JSON object of any of sheets (list of paths),
platen, silent_after (null: never), silent_page changes them for the next jobs.
Every request is printed on standard output as "METHOD PATH STATUS".
"""

import argparse
import json
import os
import signal
import sys
import threading
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SCAN_NS = "http://schemas.hp.com/imaging/escl/2011/05/03"
PWG_NS = "http://www.pwg.org/schemas/2010/12/sm"


def input_caps(element):
    resolutions = "".join(
        "<scan:DiscreteResolution><scan:XResolution>%d</scan:XResolution>"
        "<scan:YResolution>%d</scan:YResolution></scan:DiscreteResolution>" % (dpi, dpi)
        for dpi in (75, 150, 300))
    return (
        "<scan:%s>"
        "<scan:MinWidth>16</scan:MinWidth><scan:MaxWidth>2550</scan:MaxWidth>"
        "<scan:MinHeight>16</scan:MinHeight><scan:MaxHeight>3508</scan:MaxHeight>"
        "<scan:SettingProfiles><scan:SettingProfile>"
        "<scan:ColorModes><scan:ColorMode>RGB24</scan:ColorMode>"
        "<scan:ColorMode>Grayscale8</scan:ColorMode></scan:ColorModes>"
        "<scan:DocumentFormats><pwg:DocumentFormat>image/jpeg</pwg:DocumentFormat>"
        "<scan:DocumentFormatExt>image/jpeg</scan:DocumentFormatExt></scan:DocumentFormats>"
        "<scan:SupportedResolutions><scan:DiscreteResolutions>%s"
        "</scan:DiscreteResolutions></scan:SupportedResolutions>"
        "</scan:SettingProfile></scan:SettingProfiles>"
        "</scan:%s>" % (element, resolutions, element))


class Scanner:
    """The endpoint's settings and jobs, shared by the request threads."""

    def __init__(self, args):
        self.lock = threading.Lock()
        self.model = args.model
        self.platen = args.platen
        self.sheets = list(args.sheet)
        self.duplex = args.duplex
        self.silent_after = args.silent_after
        self.silent_page = args.silent_page
        self.scan_time = args.scan_time
        self.jobs = {}
        self.stopping = threading.Event()

    def capabilities(self):
        duplex = input_caps("AdfDuplexInputCaps") if self.duplex else ""
        return (
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<scan:ScannerCapabilities xmlns:scan="%s" xmlns:pwg="%s">'
            "<pwg:Version>2.63</pwg:Version>"
            "<pwg:MakeAndModel>Zemko %s</pwg:MakeAndModel>"
            "<pwg:ModelName>%s</pwg:ModelName>"
            "<scan:UUID>4509a320-00a0-008f-00b6-002507510eca</scan:UUID>"
            "<scan:Platen>%s</scan:Platen>"
            "<scan:Adf>%s%s</scan:Adf>"
            "</scan:ScannerCapabilities>" % (SCAN_NS, PWG_NS, self.model, self.model,
                                              input_caps("PlatenInputCaps"),
                                              input_caps("AdfSimplexInputCaps"), duplex))

    def status(self):
        with self.lock:
            adf = "ScannerAdfLoaded" if self.sheets else "ScannerAdfEmpty"
        return (
            '<?xml version="1.0" encoding="UTF-8"?>'
            '<scan:ScannerStatus xmlns:scan="%s" xmlns:pwg="%s">'
            "<pwg:Version>2.63</pwg:Version><pwg:State>Idle</pwg:State>"
            "<scan:AdfState>%s</scan:AdfState>"
            "</scan:ScannerStatus>" % (SCAN_NS, PWG_NS, adf))

    def new_job(self, settings):
        """The job's id; its pages follow the settings' input source and duplex flag."""
        with self.lock:
            if "<pwg:InputSource>Feeder</pwg:InputSource>" in settings:
                pages = self.sheets
                if self.duplex and "<scan:Duplex>true</scan:Duplex>" not in settings:
                    pages = pages[::2]
            else:
                pages = [self.platen] if self.platen else []
            job = uuid.uuid4().hex
            self.jobs[job] = {"pages": list(pages), "sent": 0}
            return job

    def next_page(self, job):
        """(path, number within the job) of the job's next page, or None."""
        with self.lock:
            state = self.jobs.get(job)
            if not state or state["sent"] >= len(state["pages"]):
                return None
            state["sent"] += 1
            return state["pages"][state["sent"] - 1], state["sent"]

    def silent_at(self, number):
        """Bytes to send of page `number` before falling silent, or None."""
        with self.lock:
            if self.silent_after is None or number != self.silent_page:
                return None
            return self.silent_after

    def control(self, changes):
        with self.lock:
            for key in ("sheets", "platen", "silent_after", "silent_page"):
                if key in changes:
                    setattr(self, key, changes[key])


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    scanner = None

    def log_message(self, *_):
        pass

    def answer(self, status, body=b"", content_type="text/xml", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)
        print("%s %s %d" % (self.command, self.path, status), flush=True)

    def request_body(self):
        return self.rfile.read(int(self.headers.get("Content-Length") or 0))

    def job_path(self):
        """(job id, rest of the path) for /eSCL/ScanJobs/ID[/...], else (None, None)."""
        parts = self.path.split("?")[0].strip("/").split("/")
        if len(parts) >= 3 and parts[0] == "eSCL" and parts[1] == "ScanJobs":
            return parts[2], "/".join(parts[3:])
        return None, None

    def do_GET(self):
        path = self.path.split("?")[0].rstrip("/")
        if path == "/eSCL/ScannerCapabilities":
            return self.answer(200, self.scanner.capabilities().encode())
        if path == "/eSCL/ScannerStatus":
            return self.answer(200, self.scanner.status().encode())
        job, rest = self.job_path()
        if job and rest == "NextDocument":
            return self.send_page(job)
        return self.answer(404)

    def send_page(self, job):
        self.scanner.stopping.wait(self.scanner.scan_time)
        page = self.scanner.next_page(job)
        if page is None:
            return self.answer(404)
        path, number = page
        with open(path, "rb") as f:
            data = f.read()
        silent = self.scanner.silent_at(number)
        if silent is None:
            return self.answer(200, data, "image/jpeg")
        self.send_response(200)
        self.send_header("Content-Type", "image/jpeg")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data[:silent])
        self.wfile.flush()
        print("%s %s silent after %d bytes" % (self.command, self.path, silent), flush=True)
        self.scanner.stopping.wait()
        self.close_connection = True

    def do_POST(self):
        body = self.request_body().decode("utf-8", "replace")
        path = self.path.split("?")[0].rstrip("/")
        if path == "/eSCL/ScanJobs":
            job = self.scanner.new_job(body)
            host = self.headers.get("Host") or "127.0.0.1:%d" % self.server.server_address[1]
            return self.answer(201, headers=[("Location", "http://%s/eSCL/ScanJobs/%s" % (host, job))])
        if path == "/control":
            self.scanner.control(json.loads(body or "{}"))
            return self.answer(200, b"{}", "application/json")
        return self.answer(404)

    def do_DELETE(self):
        job, rest = self.job_path()
        if job and not rest:
            with self.scanner.lock:
                found = self.scanner.jobs.pop(job, None) is not None
            return self.answer(200 if found else 404)
        return self.answer(404)


def main():
    parser = argparse.ArgumentParser(description="eSCL scanner for tests")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--model", default="Net Scanner")
    parser.add_argument("--platen")
    parser.add_argument("--sheet", action="append", default=[])
    parser.add_argument("--duplex", action="store_true")
    parser.add_argument("--silent-after", type=int)
    parser.add_argument("--silent-page", type=int, default=1)
    parser.add_argument("--scan-time", type=float, default=0.5)
    args = parser.parse_args()

    scanner = Scanner(args)
    Handler.scanner = scanner
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True

    def stop(*_):
        scanner.stopping.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    port = server.server_address[1]
    print("listening on 127.0.0.1:%d" % port, flush=True)
    if args.port_file:
        with open(args.port_file + ".tmp", "w") as f:
            f.write(str(port))
        os.replace(args.port_file + ".tmp", args.port_file)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
