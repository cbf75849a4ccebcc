"""SMTP server for the reporter's mail tests, on 127.0.0.1 (or --address) and a port the system
chooses.

Prints "PORT <n>" on its first line once it listens. Every accepted message is written to the
output folder as <n>.eml (the bytes as received) and <n>.txt, what Python's email package reads
from it: lines "mail_from <address>", "rcpt <address>", "login <user>", "header <name>: <value>",
"body <file>" and "attachment <file name>\t<content type>\t<file>", the files holding the
decoded contents.

Modes:
  accept            a real server (aiosmtpd); --user/--password require AUTH LOGIN
  reject-<COMMAND>  the real server, answering 554 to HELO, EHLO, RSET, MAIL, RCPT, DATA, AUTH
                    or END (the end of the message data)
  greet-554         greets with 554
  silent            accepts connections and never says a word
  close-in-data     answers every command, then closes the connection amid the message data
  endless-greeting  a greeting of "220-" lines that never ends, as fast as the client reads
  trickle           a greeting that never ends either, one byte every 100 ms
"""

import argparse
import asyncio
import email
import email.policy
import os
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def write_message(folder, envelope, login):
    index = len([n for n in os.listdir(folder) if n.endswith(".eml")]) + 1
    base = os.path.join(folder, str(index))
    with open(base + ".eml", "wb") as raw:
        raw.write(envelope.original_content)
    message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
    lines = ["mail_from " + envelope.mail_from]
    lines += ["rcpt " + r for r in envelope.rcpt_tos]
    if login:
        lines.append("login " + login)
    for name, value in message.items():
        lines.append("header %s: %s" % (name, " ".join(str(value).split())))
    count = 0
    for part in message.walk():
        if part.is_multipart():
            continue
        count += 1
        path = "%s-%d.bin" % (base, count)
        with open(path, "wb") as out:
            out.write(part.get_payload(decode=True) or b"")
        if part.get_filename():
            lines.append("attachment %s\t%s\t%s" % (part.get_filename(), part.get_content_type(),
                                                    path))
        else:
            lines.append("body " + path)
    with open(base + ".tmp", "w") as summary:
        summary.write("\n".join(lines) + "\n")
    os.rename(base + ".tmp", base + ".txt")


class Handler:
    def __init__(self, folder, reject):
        self.folder = folder
        self.reject = reject

    async def handle_DATA(self, server, session, envelope):
        if self.reject == "END":
            return "554 5.6.0 Message refused"
        login = session.auth_data.login.decode() if session.authenticated else ""
        write_message(self.folder, envelope, login)
        return "250 2.0.0 Message accepted"


def smtp_class(reject):
    class RejectingSMTP(SMTP):
        pass

    if reject and reject != "END":
        original = getattr(SMTP, "smtp_" + reject)

        async def refuse(self, arg):
            await self.push("554 5.7.1 %s refused" % reject)

        setattr(RejectingSMTP, "smtp_" + reject, refuse)
        del original
    return RejectingSMTP


async def scripted(mode, reader, writer):
    try:
        if mode == "silent":
            await reader.read()
            return
        if mode == "endless-greeting":
            lines = (b"220-" + b"x" * 70 + b"\r\n") * 100
            while True:
                writer.write(lines)
                await writer.drain()
        if mode == "trickle":
            while True:
                for byte in b"220-slow\r\n":
                    writer.write(bytes([byte]))
                    await writer.drain()
                    await asyncio.sleep(0.1)
        if mode == "greet-554":
            writer.write(b"554 5.3.2 No service here\r\n")
            await writer.drain()
            await reader.read()
            return
        writer.write(b"220 test ESMTP\r\n")
        await writer.drain()
        while True:
            line = await reader.readline()
            if not line:
                return
            if line.upper().startswith(b"DATA"):
                writer.write(b"354 go ahead\r\n")
                await writer.drain()
                await reader.read(64)
                writer.close()
                return
            writer.write(b"250 ok\r\n")
            await writer.drain()
    except ConnectionError:
        pass


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", default="accept")
    parser.add_argument("--folder", required=True)
    parser.add_argument("--user")
    parser.add_argument("--password")
    parser.add_argument("--address", default="127.0.0.1")
    args = parser.parse_args()
    loop = asyncio.get_running_loop()

    if args.mode in ("silent", "greet-554", "close-in-data", "endless-greeting", "trickle"):
        server = await asyncio.start_server(lambda r, w: scripted(args.mode, r, w), args.address,
                                            0)
    else:
        reject = args.mode[len("reject-"):] if args.mode.startswith("reject-") else ""
        options = {}
        if args.user is not None:
            def authenticator(server, session, envelope, mechanism, auth_data):
                ok = (isinstance(auth_data, LoginPassword) and
                      auth_data.login.decode() == args.user and
                      auth_data.password.decode() == args.password)
                return AuthResult(success=ok, handled=False, auth_data=auth_data)
            options = dict(auth_required=True, auth_require_tls=False,
                           authenticator=authenticator)
        handler = Handler(args.folder, reject)
        factory = smtp_class(reject)
        server = await loop.create_server(
            lambda: factory(handler, data_size_limit=None, hostname="smtp.test", loop=loop,
                            **options),
            args.address, 0)
    port = server.sockets[0].getsockname()[1]
    print("PORT %d" % port, flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
