"""Pieces shared by the stand-in servers of the web delivery tests.

Every server binds 127.0.0.1 on a free port chosen by the system and writes that port as the
first line of its standard output, so that the test knows where to connect.
"""
import base64
import http.server
import re
import socketserver
import sys
import urllib.parse


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def announce(server):
    sys.stdout.write("%d\n" % server.server_address[1])
    sys.stdout.flush()


def parse_multipart(content_type, body):
    """The parts of a multipart body as (name, filename or None, bytes), in their order.

    Raises ValueError when the body does not keep the form the reporter writes: each part opened
    by "--" and the boundary, its header lines, an empty line, the data and CR LF, and the closing
    boundary line last.
    """
    match = re.search(r"boundary=(\S+)", content_type)
    if not match:
        raise ValueError("no boundary in %r" % content_type)
    delimiter = b"--" + match.group(1).encode()
    if not body.endswith(delimiter + b"--\r\n"):
        raise ValueError("the body does not end with the closing boundary line")
    parts = []
    chunks = body[: -len(delimiter) - 4].split(delimiter)
    if chunks[0] != b"":
        raise ValueError("data before the first boundary")
    for chunk in chunks[1:]:
        if not chunk.startswith(b"\r\n") or not chunk.endswith(b"\r\n"):
            raise ValueError("a part is not framed by CR LF")
        head, _, data = chunk[2:-2].partition(b"\r\n\r\n")
        disposition = re.search(rb'name="([^"]*)";(?: filename="([^"]*)";)?', head)
        if not disposition:
            raise ValueError("a part without its name: %r" % head)
        filename = disposition.group(2)
        parts.append((disposition.group(1).decode(), None if filename is None else filename.decode(),
                      data))
    return parts


def form_fields(handler, body):
    """The submitted fields of a request as {name: value}, files as {name: (filename, bytes)}."""
    url = urllib.parse.urlsplit(handler.path)
    fields = {k: v[0] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}
    files = {}
    content_type = handler.headers.get("Content-Type", "")
    if content_type.startswith("application/x-www-form-urlencoded"):
        for key, value in urllib.parse.parse_qsl(body.decode("latin-1"), keep_blank_values=True):
            fields[key] = value
    elif content_type.startswith("multipart/form-data"):
        for name, filename, data in parse_multipart(content_type, body):
            if filename is None:
                fields[name] = data.decode("utf-8")
            else:
                files[name] = (filename, data)
    return fields, files


def basic_credentials(handler):
    header = handler.headers.get("Authorization", "")
    if not header.startswith("Basic "):
        return None
    return base64.b64decode(header[6:]).decode("utf-8")
