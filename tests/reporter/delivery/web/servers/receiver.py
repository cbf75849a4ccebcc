"""Receiver of plain uploads, over HTTP or (with --cert and --key) HTTPS.

Every POST is stored as <store>/<n>.body with its request line and headers in <store>/<n>.head.
The path chooses the answer: ".../status404" answers 404 "Not Found", ".../hang" never answers,
".../reset" resets the connection after part of the body, ".../echo-credentials" answers 403
with the Basic authorization it was sent in its status text; any other path answers 200. A path
that holds the folder "/endless/" is answered, for POST and GET, with a chunked body that never
ends, sent as fast as it goes; "/trickle/" with one that never ends either, a byte every half
second; "/endless-headers/" with header lines that never end. GET
requests serve the redirect pages of the connection tests: "/chain/<n>" answers 302 to
"/chain/<n-1>" until "/chain/0", "/refresh" answers 200 with a "Refresh" header to "final.html",
"/loop" redirects to itself, "/see-other" answers 303.

Envelopes of Sentry-compatible services (".../api/<project>/envelope/") are answered by the
folder before "api": "too-large" 413 with the JSON "detail" such services give, "unavailable"
503, "rate-limited" 429 asking for an hour by Retry-After and X-Sentry-Rate-Limits,
"rate-limited-once" 429 asking for one second, as long as that second since its first 429 has
not passed (as a service does with a client that does not wait), and 200 afterwards; any other
200 with the event's id.
"""
import argparse
import json
import os
import socket
import ssl
import struct
import threading
import time

import common

parser = argparse.ArgumentParser()
parser.add_argument("--store", required=True)
parser.add_argument("--cert")
parser.add_argument("--key")
arguments = parser.parse_args()
counter = [0]
lock = threading.Lock()
first_answers = {}


class Handler(common.http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, text, body=b"", headers=()):
        self.send_response(status, text)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def hostile(self):
        """Answers the hostile paths; False for any other path."""
        if "/endless-headers/" in self.path:
            self.send_response(200, "OK")
            self.flush_headers()
            line = b"X-Padding: " + b"x" * 1000 + b"\r\n"
            self.endless(lambda: line)
            return True
        if "/endless/" in self.path or "/trickle/" in self.path:
            self.send_response(200, "OK")
            self.send_header("Content-Type", "text/html")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if "/endless/" in self.path:
                chunk = b"%x\r\n%s\r\n" % (65536, b"<p>" * 21845 + b"x")
                self.endless(lambda: chunk)
            else:
                self.endless(lambda: time.sleep(0.5) or b"1\r\nx\r\n")
            return True
        return False

    def endless(self, next_piece):
        try:
            while True:
                self.wfile.write(next_piece())
                self.wfile.flush()
        except OSError:  # the client gave up
            self.close_connection = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        if self.path.endswith("/reset"):
            self.rfile.read(min(length, 65536))
            self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            self.close_connection = True
            self.rfile.close()
            self.wfile.close()
            self.connection.close()
            return
        body = self.rfile.read(length)
        with lock:
            counter[0] += 1
            name = os.path.join(arguments.store, str(counter[0]))
        with open(name + ".head", "w") as head:
            head.write("%s %s\n%s" % (self.command, self.path, self.headers))
        with open(name + ".body", "wb") as stored:
            stored.write(body)
        if self.hostile():
            return
        if "/api/" in self.path and self.path.endswith("/envelope/"):
            self.answer_envelope(body)
        elif self.path.endswith("/hang"):
            time.sleep(3600)
        elif self.path.endswith("/echo-credentials"):
            # A server that repeats the log-in it was sent in its status text.
            sent = self.headers.get("Authorization", "")
            shown = common.basic_credentials(self) or ""
            self.answer(403, "Forbidden for %s (%s)" % (shown, sent), b"no")
        elif self.path.endswith("/status404"):
            self.answer(404, "Not Found", b"no such page")
        else:
            self.answer(200, "OK", b"stored")

    def answer_envelope(self, body):
        with lock:
            limited_since = first_answers.setdefault(self.path, time.monotonic())
        if "/too-large/" in self.path:
            detail = json.dumps({"detail": "envelope exceeded size limits"}).encode()
            self.answer(413, "Content Too Large", detail, [("Content-Type", "application/json")])
        elif "/unavailable/" in self.path:
            self.answer(503, "Service Unavailable", b"<html>down</html>")
        elif "/rate-limited/" in self.path:
            self.answer(429, "Too Many Requests", b"",
                        [("Retry-After", "3600"), ("X-Sentry-Rate-Limits", "3600::organization")])
        elif "/rate-limited-once/" in self.path and time.monotonic() - limited_since < 1:
            self.answer(429, "Too Many Requests", b"",
                        [("Retry-After", "1"), ("X-Sentry-Rate-Limits", "1:error;default:key")])
        else:
            event_id = json.loads(body.split(b"\n", 1)[0]).get("event_id", "")
            self.answer(200, "OK", json.dumps({"id": event_id}).encode(),
                        [("Content-Type", "application/json")])

    def do_GET(self):
        path = self.path.split("?")[0]
        if self.hostile():
            return
        if path.startswith("/chain/"):
            left = int(path.rsplit("/", 1)[1])
            if left > 0:
                self.answer(302, "Found", b"hop%d;" % left, [("Location", "/chain/%d" % (left - 1))])
            else:
                self.answer(200, "OK", b"end of chain")
        elif path == "/pages/refresh":
            self.answer(200, "OK", b"first page;", [("Refresh", "0; url=final.html")])
        elif path == "/pages/final.html":
            self.answer(200, "OK", b"second page")
        elif path == "/loop":
            self.answer(302, "Found", b"", [("Location", "/loop")])
        elif path == "/see-other":
            self.answer(303, "See Other", b"moved;", [("Location", "/pages/final.html")])
        else:
            self.answer(404, "Not Found")


server = common.Server(("127.0.0.1", 0), Handler)
if arguments.cert:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(arguments.cert, arguments.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
common.announce(server)
server.serve_forever()
