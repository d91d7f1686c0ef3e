#!/usr/bin/env python3
"""Local fax service for tests and the demo (Python standard library only).

Answers the two operations of the fax service's SOAP 1.2 web service over
HTTP/1.1 on the path /services/zemkoplugin:
  addDocumentToFax   stores the uploaded page (MTOM/XOP attachment or inline
                     base64), checks its md5 attribute and answers result true;
  renderForPrinting  answers with N rendered pages as MTOM attachments
                     (gray PNG pages of A4 fax size, 1678 x 2373 at 203 dpi).
It is written independently of gSOAP on purpose: a fault in the agent's
service description cannot hide behind the same library on both ends.

Command line:
  faxservice.py [--host 127.0.0.1] [--port 0] [--port-file FILE]
                [--store DIR] [--journal FILE]
                [--namespace URI] [--tls-cert PEM --tls-key PEM]
                [--upload MODE] [--print MODE] [--pages N]
                [--description TEXT] [--delay SECONDS]
                [--drop-after BYTES] [--read-rate BYTES_PER_SECOND]
                [--page-type MIME] [--page-size BYTES] [--page-header WxH]
                [--extra-parts N] [--write-rate BYTES_PER_SECOND]
                [--answer-status CODE]

  --port 0 picks a free port; the port is printed as "listening on HOST:PORT"
  and written to --port-file (written whole, once the socket listens).
  --store DIR     received pages are written there under their fileName.
  --journal FILE  one JSON object per request (default DIR/journal.jsonl when
                  --store is given), see "Journal" below.
  --tls-cert/--tls-key  serve https with that certificate chain and key.

Answer modes (--upload MODE for addDocumentToFax, --print MODE for
renderForPrinting):
  accept          (upload default) result true
  pages           (print default) result true with --pages N MTOM attachments
  inline          (print) result true with --pages N pages as inline base64
  flood           (print) result true with --pages N MTOM attachments (and
                  --extra-parts unnamed ones) of --page-size zero bytes each,
                  made as they are sent: answers of any size, no page copies
  zero            (print) result true without pages
  refuse          result false with --description TEXT
  refuse-silent   result false without description
  fault           SOAP 1.2 Fault (HTTP 500)
  http500         HTTP 500 with a plain text body
  drop            upload: the connection is reset after --drop-after bytes of
                  the request body; print: half of the answer is sent, then
                  the connection is closed
  hang            the request is read and never answered (until the client
                  goes away)
  slow            the normal answer (accept / pages) after --delay seconds
  --read-rate limits how fast request bodies are read (0: unlimited), so that
  a client can be stopped in the middle of an upload.
  --page-type is the MIME type given to print attachments (image/png).
  --page-size pads every rendered page with zero bytes after its end to that
  many bytes (0: as rendered), for pages of any size.
  --page-header WxH sends, instead of rendered pages, small PNG files whose
  header claims W x H pixels (the image data is cut short).
  --extra-parts adds that many MIME parts that the response does not name,
  before the named ones (padded like the pages).
  --write-rate limits how fast answer bodies are written (0: unlimited), so
  that a service can trickle its answer.
  --inline-text is how inline pages are written: plain (one run of base64),
  wrapped (76-column lines, indented, blanks around), escaped (characters as
  character references and in CDATA sections) or broken (a character that is
  not base64 in the middle of the page).
  --answer-status is the HTTP status of the normal answers (accept, pages,
  inline, slow; 200), so that a body that reads as success can come with an
  error status.

Control endpoint (same port): GET /control answers the settings as JSON;
POST /control with a JSON object of any of upload, print, pages, description,
delay, drop_after, read_rate, page_type, page_size, page_header, extra_parts,
write_rate, answer_status, inline_text changes them for the next requests and
answers the settings.

Requests are checked strictly (SOAP 1.2 or 1.1 envelope, the request element
as the Body's only child, qualified ns1 elements and md5/fileName attributes,
XOP packaging, a matching action); one that fails is answered with a Sender
fault (HTTP 400) and journaled with "error".

Journal (JSON lines, appended in request order):
  time, operation ("addDocumentToFax" | "renderForPrinting" | "unknown"), action,
  apiKey, messageId, fileName, md5, md5Match (null without md5), size,
  contentType, xop (true: MTOM part, false: inline), nil, storedAs,
  printingRequest, pageFiles (copies of the pages sent, in order, under the
  store folder), answer (mode), transfer ("chunked" | "length"),
  multipart, soapVersion, error (request rejected), dropped.
"""

import argparse
import base64
import binascii
import email.message
import hashlib
import http.server
import json
import os
import re
import select
import signal
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ElementTree
import zlib

SOAP12_ENV = "http://www.w3.org/2003/05/soap-envelope"
SOAP11_ENV = "http://schemas.xmlsoap.org/soap/envelope/"
XOP_NS = "http://www.w3.org/2004/08/xop/include"
XSI_NS = "http://www.w3.org/2001/XMLSchema-instance"
DEFAULT_NAMESPACE = "http://zemko.example.com/ws/generated/zemkoplugin"
ENDPOINT_PATH = "/services/zemkoplugin"
PAGE_WIDTH = 1678
PAGE_HEIGHT = 2373
PIXELS_PER_METRE = 7992  # 203 dpi
MAX_BODY = 1 << 30

UPLOAD_MODES = ("accept", "refuse", "refuse-silent", "fault", "http500", "drop", "hang", "slow")
FAILURE_MODES = ("refuse", "refuse-silent", "fault", "http500", "hang")
INLINE_TEXTS = ("plain", "wrapped", "escaped", "broken")
PRINT_MODES = ("pages", "inline", "zero", "refuse", "refuse-silent", "fault", "http500", "drop", "hang", "slow",
               "flood")


class Rejected(Exception):
    """A request that does not follow the service description."""


class Dropped(Exception):
    """The connection was dropped on purpose."""


# ---------------------------------------------------------------------------
# Settings shared by all request threads
# ---------------------------------------------------------------------------

class Settings:
    KEYS = {
        "upload": str, "print": str, "pages": int, "description": str,
        "delay": float, "drop_after": int, "read_rate": int, "page_type": str,
        "page_size": int, "page_header": str, "extra_parts": int, "write_rate": int,
        "answer_status": int, "inline_text": str,
    }

    def __init__(self, args):
        self._lock = threading.Lock()
        self._values = {
            "upload": args.upload, "print": args.print, "pages": args.pages,
            "description": args.description, "delay": args.delay,
            "drop_after": args.drop_after, "read_rate": args.read_rate,
            "page_type": args.page_type, "page_size": args.page_size,
            "page_header": args.page_header, "extra_parts": args.extra_parts,
            "write_rate": args.write_rate, "answer_status": args.answer_status,
            "inline_text": args.inline_text,
        }
        self.sites = dict(site.split("=", 1) for site in args.site)

    def snapshot(self):
        with self._lock:
            return dict(self._values)

    def update(self, changes):
        if not isinstance(changes, dict):
            raise ValueError("a JSON object is expected")
        checked = {}
        for key, value in changes.items():
            if key not in self.KEYS:
                raise ValueError("unknown setting %s" % key)
            checked[key] = self.KEYS[key](value)
        if checked.get("upload", UPLOAD_MODES[0]) not in UPLOAD_MODES:
            raise ValueError("unknown upload mode")
        if checked.get("print", PRINT_MODES[0]) not in PRINT_MODES:
            raise ValueError("unknown print mode")
        if checked.get("inline_text", INLINE_TEXTS[0]) not in INLINE_TEXTS:
            raise ValueError("unknown inline text form")
        with self._lock:
            self._values.update(checked)
            return dict(self._values)


class Journal:
    def __init__(self, path):
        self._path = path
        self._lock = threading.Lock()

    def write(self, entry):
        if not self._path:
            return
        line = json.dumps(entry, ensure_ascii=False) + "\n"
        with self._lock, open(self._path, "a", encoding="utf-8") as out:
            out.write(line)


# ---------------------------------------------------------------------------
# Rendered pages: gray PNG files of fax size with the page number on them
# ---------------------------------------------------------------------------

GLYPHS = {
    "0": ["01110", "10001", "10011", "10101", "11001", "10001", "01110"],
    "1": ["00100", "01100", "00100", "00100", "00100", "00100", "01110"],
    "2": ["01110", "10001", "00001", "00010", "00100", "01000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "5": ["11111", "10000", "11110", "00001", "00001", "10001", "01110"],
    "6": ["00110", "01000", "10000", "11110", "10001", "10001", "01110"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
    "8": ["01110", "10001", "10001", "01110", "10001", "10001", "01110"],
    "9": ["01110", "10001", "10001", "01111", "00001", "00010", "01100"],
    "/": ["00001", "00010", "00010", "00100", "01000", "01000", "10000"],
    " ": ["00000"] * 7,
}


def _fill(pixels, left, top, width, height, value):
    row = bytes([value]) * width
    for y in range(top, top + height):
        start = y * PAGE_WIDTH + left
        pixels[start:start + width] = row


def _draw_text(pixels, text, left, top, scale):
    for index, char in enumerate(text):
        for gy, line in enumerate(GLYPHS[char]):
            for gx, bit in enumerate(line):
                if bit == "1":
                    _fill(pixels, left + (index * 6 + gx) * scale, top + gy * scale, scale, scale, 0)


def _png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def render_page(number, total):
    pixels = bytearray(b"\xff" * (PAGE_WIDTH * PAGE_HEIGHT))
    margin = 80
    _fill(pixels, margin, margin, PAGE_WIDTH - 2 * margin, 6, 0)
    _fill(pixels, margin, PAGE_HEIGHT - margin - 6, PAGE_WIDTH - 2 * margin, 6, 0)
    _fill(pixels, margin, margin, 6, PAGE_HEIGHT - 2 * margin, 0)
    _fill(pixels, PAGE_WIDTH - margin - 6, margin, 6, PAGE_HEIGHT - 2 * margin, 0)
    _draw_text(pixels, "%d / %d" % (number, total), 200, 200, 24)
    for line in range(30):
        width = 900 + (line * 137 + number * 61) % 400
        _fill(pixels, 200, 600 + line * 52, width, 18, 96)
    raw = b"".join(b"\x00" + bytes(pixels[y * PAGE_WIDTH:(y + 1) * PAGE_WIDTH]) for y in range(PAGE_HEIGHT))
    header = struct.pack(">IIBBBBB", PAGE_WIDTH, PAGE_HEIGHT, 8, 0, 0, 0, 0)
    density = struct.pack(">IIB", PIXELS_PER_METRE, PIXELS_PER_METRE, 1)
    return (b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", header) + _png_chunk(b"pHYs", density)
            + _png_chunk(b"IDAT", zlib.compress(raw, 6)) + _png_chunk(b"IEND", b""))


def inline_text(content, form):
    """A page's base64 text as an element's content, in one of the forms XML allows."""
    text = base64.b64encode(content).decode("ascii")
    if form == "wrapped":
        lines = [text[at:at + 76] for at in range(0, len(text), 76)]
        return "\r\n    " + "\r\n    ".join(lines) + "\n  "
    if form == "escaped":
        # Every seventh character as a reference, the rest in CDATA sections of 1000.
        referenced = "".join("&#%d;" % ord(c) if n % 7 == 3 else c for n, c in enumerate(text))
        pieces = re.split(r"(&#\d+;)", referenced)
        return "".join(piece if piece.startswith("&#") else cdata(piece) for piece in pieces if piece)
    if form == "broken":
        middle = len(text) // 2
        return text[:middle] + "*" + text[middle:]
    return text


def cdata(text):
    return "".join("<![CDATA[%s]]>" % text[at:at + 1000] for at in range(0, len(text), 1000))


def padded(content, size):
    return content + b"\x00" * max(0, size - len(content))


class Zeros:
    """A run of zero bytes, written in pieces instead of held in memory."""

    PIECE = 1 << 20

    def __init__(self, count):
        self.count = count

    def __len__(self):
        return self.count

    def pieces(self):
        for start in range(0, self.count, self.PIECE):
            yield bytes(min(self.PIECE, self.count - start))


def claimed_size_page(dimensions):
    """A PNG whose header claims the given size; its image data is cut short."""
    width, height = (int(value) for value in dimensions.lower().split("x"))
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _png_chunk(b"IHDR", header)
            + _png_chunk(b"IDAT", zlib.compress(b"\x00" * 64)) + _png_chunk(b"IEND", b""))


class PageCache:
    def __init__(self):
        self._lock = threading.Lock()
        self._pages = {}

    def get(self, number, total, settings):
        if settings["page_header"]:
            return claimed_size_page(settings["page_header"])
        with self._lock:
            key = (number, total)
            if key not in self._pages:
                self._pages[key] = render_page(number, total)
            page = self._pages[key]
        return padded(page, settings["page_size"])


# ---------------------------------------------------------------------------
# MIME and SOAP helpers
# ---------------------------------------------------------------------------

def parse_content_type(value):
    message = email.message.Message()
    message["content-type"] = value or "application/octet-stream"
    params = {key.lower(): val for key, val in message.get_params()[1:]}
    return message.get_content_type(), params


def split_multipart(body, boundary):
    """Returns [(headers dict with lower-case names, content bytes)]."""
    delimiter = b"--" + boundary.encode("latin-1")
    if body.startswith(delimiter):
        position = 0
    else:
        position = body.find(b"\r\n" + delimiter)
        if position < 0:
            raise Rejected("no MIME boundary in the body")
        position += 2
    parts = []
    while True:
        position += len(delimiter)
        if body[position:position + 2] == b"--":
            return parts
        line_end = body.find(b"\r\n", position)
        if line_end < 0:
            raise Rejected("truncated MIME part")
        header_end = body.find(b"\r\n\r\n", line_end)
        if header_end < 0:
            raise Rejected("truncated MIME headers")
        headers = {}
        for line in body[line_end + 2:header_end].split(b"\r\n"):
            name, _, val = line.decode("latin-1").partition(":")
            headers[name.strip().lower()] = val.strip()
        content_start = header_end + 4
        next_delimiter = body.find(b"\r\n" + delimiter, content_start)
        if next_delimiter < 0:
            raise Rejected("unterminated MIME part")
        parts.append((headers, body[content_start:next_delimiter]))
        position = next_delimiter + 2


def content_id(value):
    return urllib.parse.unquote(value.strip().strip("<>"))


class SoapRequest:
    """The envelope and attachments of one POST."""

    def __init__(self, content_type, body):
        mime, params = parse_content_type(content_type)
        self.action = params.get("action")
        self.parts = {}
        self.multipart = mime == "multipart/related"
        if self.multipart:
            self.envelope_bytes = self._read_multipart(params, body)
        elif mime in ("application/soap+xml", "text/xml"):
            self.envelope_bytes = body
        else:
            raise Rejected("unexpected content type %s" % mime)
        try:
            self.envelope = ElementTree.fromstring(self.envelope_bytes)
        except ElementTree.ParseError as error:
            raise Rejected("malformed XML: %s" % error)
        if self.envelope.tag == "{%s}Envelope" % SOAP12_ENV:
            self.soap_version = "1.2"
        elif self.envelope.tag == "{%s}Envelope" % SOAP11_ENV:
            self.soap_version = "1.1"
        else:
            raise Rejected("not a SOAP envelope")
        env = SOAP12_ENV if self.soap_version == "1.2" else SOAP11_ENV
        body_element = self.envelope.find("{%s}Body" % env)
        if body_element is None or len(body_element) != 1:
            raise Rejected("the Body must hold exactly one element")
        self.request = body_element[0]

    def _read_multipart(self, params, body):
        if params.get("type") != "application/xop+xml":
            raise Rejected("multipart/related without type application/xop+xml")
        if "boundary" not in params:
            raise Rejected("multipart/related without boundary")
        start_info = params.get("start-info", "")
        if not start_info.startswith("application/soap+xml"):
            raise Rejected("start-info is not application/soap+xml")
        if self.action is None:
            self.action = parse_content_type(start_info)[1].get("action")
        parts = split_multipart(body, params["boundary"])
        if not parts:
            raise Rejected("empty multipart body")
        start = content_id(params["start"]) if "start" in params else None
        root = None
        for headers, content in parts:
            cid = content_id(headers.get("content-id", ""))
            if root is None and (start is None or cid == start):
                root = (headers, content)
            else:
                self.parts[cid] = (headers, content)
        if root is None:
            raise Rejected("no root part")
        root_type, root_params = parse_content_type(root[0].get("content-type"))
        if root_type != "application/xop+xml" or not root_params.get("type", "").startswith("application/soap+xml"):
            raise Rejected("root part is not application/xop+xml of application/soap+xml")
        if self.action is None:
            self.action = root_params.get("action")
        return root[1]

    def binary(self, element):
        """(bytes, content type, via xop) of an xBinaryAttachment element."""
        includes = element.findall("{%s}Include" % XOP_NS)
        if includes:
            href = includes[0].get("href", "")
            if not href.startswith("cid:"):
                raise Rejected("xop:Include href without cid: %s" % href)
            cid = urllib.parse.unquote(href[4:])
            if cid not in self.parts:
                raise Rejected("no MIME part for %s" % href)
            headers, content = self.parts[cid]
            return content, parse_content_type(headers.get("content-type"))[0], True
        try:
            return base64.b64decode("".join((element.text or "").split()), validate=True), None, False
        except binascii.Error:
            raise Rejected("invalid base64 content")


def soap_envelope(namespace, body_xml):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<env:Envelope xmlns:env="%s" xmlns:ns1="%s" xmlns:xop="%s">'
            "<env:Body>%s</env:Body></env:Envelope>" % (SOAP12_ENV, namespace, XOP_NS, body_xml)).encode("utf-8")


def xml_text(value):
    return value.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def safe_file_name(name, sequence):
    base = os.path.basename(name or "")
    if base in ("", ".", ".."):
        return "unnamed-%d" % sequence
    return base


# ---------------------------------------------------------------------------
# HTTP handling
# ---------------------------------------------------------------------------

SITE_TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
              ".json": "application/json", ".css": "text/css"}


class FaxServiceHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "zemko-faxservice/1"

    def log_message(self, format, *args):
        sys.stderr.write("faxservice: %s\n" % (format % args))

    # -- control -----------------------------------------------------------

    def do_GET(self):
        if self.path == "/control":
            self._send_json(self.server.settings.snapshot())
        elif not self._send_site_file():
            self._send_plain(404, "Not Found")

    def _send_site_file(self):
        """The service's own web pages: /<prefix>/<file> from the folder given for <prefix>."""
        path = urllib.parse.urlsplit(self.path).path
        prefix, _, name = path.lstrip("/").partition("/")
        folder = self.server.settings.sites.get(prefix)
        if not folder or not name or ".." in name.split("/"):
            return False
        try:
            with open(os.path.join(folder, name), "rb") as f:
                body = f.read()
        except OSError:
            return False
        kind = SITE_TYPES.get(os.path.splitext(name)[1], "application/octet-stream")
        self._send_head(200, kind, len(body))
        self.wfile.write(body)
        return True

    def do_POST(self):
        if self.path == "/control":
            self._control()
        elif self.path == ENDPOINT_PATH:
            self._soap()
        else:
            self._read_body(self.server.settings.snapshot(), None)
            self._send_plain(404, "Not Found")

    def _control(self):
        body = self._read_body(self.server.settings.snapshot(), None)
        try:
            self._send_json(self.server.settings.update(json.loads(body.decode("utf-8") or "{}")))
        except ValueError as error:
            self._send_plain(400, str(error))

    # -- bodies ------------------------------------------------------------

    def _read_exact(self, count, budget):
        chunks = []
        while count > 0:
            piece = min(count, 65536)
            if budget["rate"] > 0:
                piece = min(piece, max(1, budget["rate"] // 20))
                time.sleep(piece / budget["rate"])
            if budget["drop_after"] is not None and budget["read"] + piece >= budget["drop_after"]:
                piece = max(0, budget["drop_after"] - budget["read"])
                chunks.append(self.rfile.read(piece))
                raise Dropped()
            data = self.rfile.read(piece)
            if not data:
                raise Dropped()
            budget["read"] += len(data)
            count -= len(data)
            chunks.append(data)
        return b"".join(chunks)

    def _read_body(self, settings, drop_after):
        budget = {"rate": settings["read_rate"], "drop_after": drop_after, "read": 0}
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            self.transfer = "chunked"
            chunks = []
            total = 0
            while True:
                line = self.rfile.readline(1024)
                if not line:
                    raise Dropped()
                size = int(line.split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                total += size
                if total > MAX_BODY:
                    raise Rejected("body too large")
                chunks.append(self._read_exact(size, budget))
                self.rfile.readline(16)
        self.transfer = "length"
        length = int(self.headers.get("Content-Length", "0"))
        if length > MAX_BODY:
            raise Rejected("body too large")
        return self._read_exact(length, budget)

    # -- SOAP --------------------------------------------------------------

    def _soap(self):
        settings = self.server.settings.snapshot()
        entry = {"time": time.time(), "operation": "unknown", "transfer": None}
        self.transfer = None
        try:
            drop_after = None
            if settings["upload"] == "drop":
                drop_after = settings["drop_after"]
            body = self._read_body(settings, drop_after)
            entry["transfer"] = self.transfer
            request = SoapRequest(self.headers.get("Content-Type"), body)
            entry.update(action=request.action, multipart=request.multipart, soapVersion=request.soap_version)
            operation = self._operation(request)
            entry["operation"] = operation
            if operation == "addDocumentToFax":
                self._upload(request, settings, entry)
            else:
                self._render(request, settings, entry)
        except Rejected as error:
            entry["error"] = str(error)
            self.server.journal.write(entry)
            self._send_fault("Sender", str(error), 400)
        except Dropped:
            entry.update(dropped=True, transfer=self.transfer)
            self.server.journal.write(entry)
            self._drop()

    def _operation(self, request):
        namespace = self.server.namespace
        for operation in ("addDocumentToFax", "renderForPrinting"):
            if request.request.tag == "{%s}%sRequestElement" % (namespace, operation):
                if request.action is not None and request.action != operation:
                    raise Rejected("action %s does not match %s" % (request.action, operation))
                return operation
        raise Rejected("unknown request element %s" % request.request.tag)

    def _child(self, request, name, required=True):
        element = request.request.find("{%s}%s" % (self.server.namespace, name))
        if element is None and required:
            raise Rejected("missing ns1:%s" % name)
        return element

    def _upload(self, request, settings, entry):
        ns = self.server.namespace
        api_key = self._child(request, "apiKey").text or ""
        message_text = self._child(request, "messageId").text or ""
        try:
            message_id = int(message_text.strip())
        except ValueError:
            raise Rejected("messageId is not an int: %r" % message_text)
        image = self._child(request, "scanImage")
        entry.update(apiKey=api_key, messageId=message_id, answer=settings["upload"])
        if image.get("{%s}nil" % XSI_NS) in ("true", "1"):
            entry["nil"] = True
        else:
            data, content_type, via_xop = request.binary(image)
            md5 = image.get("{%s}md5" % ns)
            file_name = image.get("{%s}fileName" % ns)
            digest = hashlib.md5(data).hexdigest()
            entry.update(fileName=file_name, md5=md5, md5Match=None if md5 is None else md5 == digest,
                         size=len(data), contentType=content_type, xop=via_xop, nil=False)
            entry["storedAs"] = self._store(file_name, data)
        self.server.journal.write(entry)
        self._answer_upload(settings)

    def _store(self, file_name, data):
        if not self.server.store:
            return None
        path = os.path.join(self.server.store, safe_file_name(file_name, self.server.next_sequence()))
        with open(path, "wb") as out:
            out.write(data)
        return path

    def _store_sent_pages(self, images):
        """Copies of the pages as sent, so that a client's files can be compared."""
        if not self.server.store:
            return []
        sequence = self.server.next_sequence()
        paths = []
        for number, image in enumerate(images, 1):
            path = os.path.join(self.server.store, "sent-%d-page-%d.png" % (sequence, number))
            with open(path, "wb") as out:
                out.write(image)
            paths.append(path)
        return paths

    def _answer_upload(self, settings):
        mode = settings["upload"]
        if self._answer_failure(mode, settings, "addDocumentToFaxResponseElement"):
            return
        if mode == "slow":
            time.sleep(settings["delay"])
        body = ("<ns1:addDocumentToFaxResponseElement><ns1:result>true</ns1:result>"
                "<ns1:documentId>%d</ns1:documentId></ns1:addDocumentToFaxResponseElement>"
                % self.server.next_sequence())
        self._send_soap(soap_envelope(self.server.namespace, body), settings["answer_status"])

    def _render(self, request, settings, entry):
        api_key = self._child(request, "apiKey").text or ""
        printing_request = self._child(request, "printingRequest").text or ""
        mode = settings["print"]
        pages = 0 if mode == "zero" else settings["pages"]
        entry.update(apiKey=api_key, printingRequest=printing_request, answer=mode)
        rendered = mode not in FAILURE_MODES and mode != "flood"
        images = [self.server.pages.get(number, pages, settings) for number in range(1, pages + 1)] if rendered else []
        entry["pageFiles"] = self._store_sent_pages(images)
        self.server.journal.write(entry)
        if self._answer_failure(mode, settings, "renderForPrintingResponseElement"):
            return
        if mode == "slow":
            time.sleep(settings["delay"])
        if mode == "inline":
            self._send_inline_pages(images, settings)
        elif mode == "flood":
            self._send_flood(settings)
        else:
            self._send_mtom_pages(images, settings, mode == "drop")

    def _answer_failure(self, mode, settings, element):
        """Sends the answer of a failure mode; False for the normal answer."""
        if mode in ("refuse", "refuse-silent"):
            description = ""
            if mode == "refuse":
                description = "<ns1:description>%s</ns1:description>" % xml_text(settings["description"])
            body = "<ns1:%s><ns1:result>false</ns1:result>%s</ns1:%s>" % (element, description, element)
            self._send_soap(soap_envelope(self.server.namespace, body))
        elif mode == "fault":
            self._send_fault("Receiver", settings["description"], 500)
        elif mode == "http500":
            self._send_plain(500, "Internal Server Error")
        elif mode == "hang":
            self._hang()
        elif mode == "drop" and element.startswith("addDocument"):
            self._drop()
        else:
            return False
        return True

    def _send_inline_pages(self, images, settings):
        pages = "".join("<ns1:pages>%s</ns1:pages>" % inline_text(image, settings["inline_text"]) for image in images)
        body = ("<ns1:renderForPrintingResponseElement><ns1:result>true</ns1:result>%s"
                "</ns1:renderForPrintingResponseElement>" % pages)
        self._send_soap(soap_envelope(self.server.namespace, body), settings["answer_status"])

    def _send_mtom_pages(self, images, settings, drop):
        named = [("page%d@faxservice" % number, image) for number, image in enumerate(images, 1)]
        extra = [("extra%d@faxservice" % number, padded(b"extra part %d" % number, settings["page_size"]))
                 for number in range(1, settings["extra_parts"] + 1)]
        envelope = self._mtom_envelope(len(named))
        if not named and not extra:
            self._send_soap(envelope, settings["answer_status"])
            return
        content_type, segments = self._mtom_answer(envelope, extra + named, settings)
        body = b"".join(segments)
        self._send_head(settings["answer_status"], content_type, len(body))
        if drop:
            self.wfile.write(body[:len(body) // 2])
            self._drop()
            return
        self._write_body(body)

    def _send_flood(self, settings):
        """Pages and unnamed parts of --page-size zero bytes each, written as they are
        made, so that an answer of any size costs the service no memory."""
        count = settings["pages"]
        parts = ([("extra%d@faxservice" % number, Zeros(settings["page_size"]))
                  for number in range(1, settings["extra_parts"] + 1)]
                 + [("page%d@faxservice" % number, Zeros(settings["page_size"])) for number in range(1, count + 1)])
        content_type, segments = self._mtom_answer(self._mtom_envelope(count), parts, settings)
        self._send_head(200, content_type, sum(len(segment) for segment in segments))
        for segment in segments:
            for piece in (segment.pieces() if isinstance(segment, Zeros) else [segment]):
                self.wfile.write(piece)

    def _mtom_envelope(self, pages):
        includes = "".join('<ns1:pages><xop:Include href="cid:page%d@faxservice"/></ns1:pages>' % number
                           for number in range(1, pages + 1))
        return soap_envelope(self.server.namespace,
                             "<ns1:renderForPrintingResponseElement><ns1:result>true</ns1:result>%s"
                             "</ns1:renderForPrintingResponseElement>" % includes)

    def _mtom_answer(self, envelope, parts, settings):
        """The content type and body segments of an MTOM answer with (cid, content) parts."""
        boundary = "faxservice-boundary-%d" % self.server.next_sequence()
        segments = [b"--" + boundary.encode() + b"\r\n",
                    b'Content-Type: application/xop+xml; charset=UTF-8; type="application/soap+xml"\r\n'
                    b"Content-Transfer-Encoding: binary\r\nContent-ID: <root@faxservice>\r\n\r\n", envelope]
        for cid, content in parts:
            segments.append(("\r\n--%s\r\nContent-Type: %s\r\nContent-Transfer-Encoding: binary\r\n"
                             "Content-ID: <%s>\r\n\r\n" % (boundary, settings["page_type"], cid)).encode())
            segments.append(content)
        segments.append(("\r\n--%s--\r\n" % boundary).encode())
        content_type = ('multipart/related; boundary="%s"; type="application/xop+xml"; '
                        'start="<root@faxservice>"; start-info="application/soap+xml"' % boundary)
        return content_type, segments

    # -- answers -----------------------------------------------------------

    def _send_head(self, status, content_type, length):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(length))
        if self.close_connection:
            self.send_header("Connection", "close")
        self.end_headers()

    def _send_soap(self, envelope, status=200):
        self._send_head(status, "application/soap+xml; charset=utf-8", len(envelope))
        self._write_body(envelope)

    def _write_body(self, body):
        """Writes an answer body, at most --write-rate bytes a second."""
        rate = self.server.settings.snapshot()["write_rate"]
        if rate <= 0:
            self.wfile.write(body)
            return
        piece = max(1, rate // 10)
        for start in range(0, len(body), piece):
            if self.server.stopping.is_set():
                return
            self.wfile.write(body[start:start + piece])
            self.wfile.flush()
            time.sleep(piece / rate)

    def _send_fault(self, code, reason, status):
        body = ('<env:Fault><env:Code><env:Value>env:%s</env:Value></env:Code>'
                '<env:Reason><env:Text xml:lang="en">%s</env:Text></env:Reason></env:Fault>'
                % (code, xml_text(reason)))
        self.close_connection = True
        self._send_soap(soap_envelope(self.server.namespace, body), status)

    def _send_plain(self, status, text):
        body = text.encode("utf-8")
        self.close_connection = True
        self._send_head(status, "text/plain; charset=utf-8", len(body))
        self.wfile.write(body)

    def _send_json(self, value):
        body = json.dumps(value, ensure_ascii=False).encode("utf-8")
        self._send_head(200, "application/json", len(body))
        self.wfile.write(body)

    def _drop(self):
        """Resets the connection: unread request bytes make the client's next send fail."""
        self.close_connection = True
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))

    def _hang(self):
        """Never answers; returns when the client has gone or the service stops."""
        self.close_connection = True
        deadline = time.time() + 3600
        while time.time() < deadline and not self.server.stopping.is_set():
            readable, _, _ = select.select([self.connection], [], [], 0.2)
            if readable:
                try:
                    # Whatever still comes is never answered: reading it only tells
                    # whether the client has gone.
                    if not self.connection.recv(4096):
                        return
                except (OSError, ssl.SSLError):
                    return

    def handle_one_request(self):
        try:
            super().handle_one_request()
        except (ConnectionError, ssl.SSLError, socket.timeout) as error:
            self.log_message("connection ended: %s", error)
            self.close_connection = True


class FaxServer(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, settings, journal, store, namespace, tls):
        super().__init__(address, FaxServiceHandler)
        self.settings = settings
        self.journal = journal
        self.store = store
        self.namespace = namespace
        self.pages = PageCache()
        self.stopping = threading.Event()
        self._sequence = 0
        self._sequence_lock = threading.Lock()
        if tls:
            self.socket = tls.wrap_socket(self.socket, server_side=True, do_handshake_on_connect=False)

    def next_sequence(self):
        with self._sequence_lock:
            self._sequence += 1
            return self._sequence

    def handle_error(self, request, client_address):
        sys.stderr.write("faxservice: request from %s ended with %s\n" % (client_address, sys.exc_info()[1]))


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Local fax service for tests and the demo.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--store")
    parser.add_argument("--journal")
    parser.add_argument("--namespace", default=DEFAULT_NAMESPACE)
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    parser.add_argument("--upload", choices=UPLOAD_MODES, default="accept")
    parser.add_argument("--print", choices=PRINT_MODES, default="pages")
    parser.add_argument("--pages", type=int, default=2)
    parser.add_argument("--description", default="Страница не принята сервисом")
    parser.add_argument("--delay", type=float, default=3.0)
    parser.add_argument("--drop-after", type=int, default=65536)
    parser.add_argument("--read-rate", type=int, default=0)
    parser.add_argument("--page-type", default="image/png")
    parser.add_argument("--site", action="append", default=[], metavar="PREFIX=FOLDER",
                        help="serve the files of FOLDER under /PREFIX/ (the service's web pages)")
    parser.add_argument("--page-size", type=int, default=0)
    parser.add_argument("--page-header", default="")
    parser.add_argument("--extra-parts", type=int, default=0)
    parser.add_argument("--write-rate", type=int, default=0)
    parser.add_argument("--answer-status", type=int, default=200)
    parser.add_argument("--inline-text", choices=INLINE_TEXTS, default="plain")
    args = parser.parse_args(argv)
    if bool(args.tls_cert) != bool(args.tls_key):
        parser.error("--tls-cert and --tls-key go together")
    return args


def write_port_file(path, port):
    temporary = path + ".tmp"
    with open(temporary, "w") as out:
        out.write("%d\n" % port)
    os.replace(temporary, path)


def main(argv):
    args = parse_arguments(argv)
    if args.store:
        os.makedirs(args.store, exist_ok=True)
    journal_path = args.journal or (os.path.join(args.store, "journal.jsonl") if args.store else None)
    tls = None
    if args.tls_cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.tls_cert, args.tls_key)
    server = FaxServer((args.host, args.port), Settings(args), Journal(journal_path), args.store,
                       args.namespace, tls)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    port = server.server_address[1]
    print("listening on %s:%d" % (args.host, port), flush=True)
    if args.port_file:
        write_port_file(args.port_file, port)
    try:
        server.serve_forever(poll_interval=0.2)
    except (KeyboardInterrupt, SystemExit):
        pass
    finally:
        server.stopping.set()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
