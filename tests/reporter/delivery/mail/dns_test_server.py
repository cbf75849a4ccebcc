"""A hostile DNS server for the reporter's mail tests, on 127.0.0.1 and a port the system chooses.

Prints "PORT <n>" on its first line once it listens, then "QUERY <id> <source port> <name>
<type>" for every query it gets.

Modes:
  forge-then-answer  answers every query with forgeries first (another id; the right id for
                     another name, type or class, or without the response flag; a header alone;
                     garbage; an empty datagram), each naming the mail exchanger "evil.test" or
                     the address 127.0.0.66, and then with the true answer from --mx and --a
                     (name=value, repeatable); a name it does not know gets "no such name"
  garbage            never answers truly: it floods the asker with such forgeries and with
                     datagrams of random bytes up to 65000 long, until 45 s after the query
"""

import argparse
import os
import select
import socket
import struct
import sys
import time

TYPE_A = 1
TYPE_MX = 15
EVIL_EXCHANGE = "evil.test"
EVIL_ADDRESS = "127.0.0.66"


def encode_name(name):
    out = b""
    for label in name.strip(".").split("."):
        if label:
            out += bytes([len(label)]) + label.encode()
    return out + b"\0"


def parse_query(data):
    """The id, name, type and class of a query, or None when it is not one."""
    if len(data) < 12:
        return None
    ident = struct.unpack(">H", data[:2])[0]
    labels, at = [], 12
    while at < len(data) and data[at] != 0:
        length = data[at]
        labels.append(data[at + 1:at + 1 + length].decode(errors="replace"))
        at += 1 + length
    if at + 5 > len(data):
        return None
    qtype, qclass = struct.unpack(">HH", data[at + 1:at + 5])
    return ident, ".".join(labels), qtype, qclass


def reply(ident, name, qtype, qclass, rdata, flags=0x8180):
    """A reply with one question and, when rdata is given, one answer of the question's type."""
    answers = 0 if rdata is None else 1
    out = struct.pack(">HHHHHH", ident, flags, 1, answers, 0, 0)
    out += encode_name(name) + struct.pack(">HH", qtype, qclass)
    if rdata is not None:
        out += b"\xc0\x0c" + struct.pack(">HHIH", qtype, 1, 3600, len(rdata)) + rdata
    return out


def rdata_for(qtype, value):
    if qtype == TYPE_MX:
        return struct.pack(">H", 10) + encode_name(value)
    return socket.inet_aton(value)


def forgeries(ident, name, qtype, qclass):
    evil = rdata_for(qtype, EVIL_EXCHANGE if qtype == TYPE_MX else EVIL_ADDRESS)
    other_type = TYPE_A if qtype == TYPE_MX else TYPE_MX
    return [
        reply(ident ^ 0x5A5A, name, qtype, qclass, evil),
        reply(ident, "evil." + name, qtype, qclass, evil),
        reply(ident, name, other_type, qclass,
              rdata_for(other_type, EVIL_EXCHANGE if other_type == TYPE_MX else EVIL_ADDRESS)),
        reply(ident, name, qtype, 3, evil),
        reply(ident, name, qtype, qclass, evil, flags=0x0100),
        struct.pack(">HHHHHH", ident, 0x8180, 1, 1, 0, 0),
        os.urandom(40),
        b"",
    ]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", default="forge-then-answer")
    parser.add_argument("--mx", action="append", default=[])
    parser.add_argument("--a", action="append", default=[])
    args = parser.parse_args()
    records = {TYPE_MX: dict(item.split("=", 1) for item in args.mx),
               TYPE_A: dict(item.split("=", 1) for item in args.a)}

    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 0))
    print("PORT %d" % server.getsockname()[1], flush=True)

    flooded = {}  # asker -> (forgeries, end time)
    while True:
        ready, _, _ = select.select([server], [], [], 0.001 if flooded else None)
        if ready:
            data, asker = server.recvfrom(65535)
            query = parse_query(data)
            if query is None:
                continue
            ident, name, qtype, qclass = query
            print("QUERY %d %d %s %d" % (ident, asker[1], name, qtype), flush=True)
            if args.mode == "garbage":
                flooded[asker] = (forgeries(ident, name, qtype, qclass), time.monotonic() + 45)
                continue
            for forged in forgeries(ident, name, qtype, qclass):
                server.sendto(forged, asker)
            value = records.get(qtype, {}).get(name.lower())
            if value is None:
                server.sendto(reply(ident, name, qtype, qclass, None, flags=0x8183), asker)
            else:
                server.sendto(reply(ident, name, qtype, qclass, rdata_for(qtype, value)), asker)
        for asker, (forged, end) in list(flooded.items()):
            if time.monotonic() > end:
                del flooded[asker]
                continue
            try:
                for datagram in forged + [os.urandom(65000)]:
                    server.sendto(datagram, asker)
            except OSError:
                del flooded[asker]


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
