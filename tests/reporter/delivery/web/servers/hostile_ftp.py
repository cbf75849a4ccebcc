"""An FTP server that never ends its greeting: with --mode endless it sends "220-" lines as fast
as they go, with --mode trickle one byte every half second. For the bounded reads of the FTP
upload."""
import argparse
import socketserver
import time

import common

parser = argparse.ArgumentParser()
parser.add_argument("--mode", required=True, choices=["endless", "trickle"])
arguments = parser.parse_args()


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        line = b"220-" + b"x" * 1000 + b"\r\n"
        try:
            while True:
                if arguments.mode == "endless":
                    self.request.sendall(line)
                else:
                    for byte in line:
                        self.request.sendall(bytes([byte]))
                        time.sleep(0.5)
        except OSError:  # the client gave up
            pass


class Server(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


server = Server(("127.0.0.1", 0), Handler)
common.announce(server)
server.serve_forever()
