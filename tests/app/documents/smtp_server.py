#!/usr/bin/env python3
"""SMTP server for the mail tests, on 127.0.0.1 only.

Starts an aiosmtpd server on a free port, prints "PORT <n>" once it accepts connections, and
stores every message it receives in the output folder: message-<n>.eml (the bytes as received)
and message-<n>.json (envelope, whether TLS and login were used, and the message as Python's
email package reads it). Stops when its standard input closes or after --lifetime seconds.

  --tls implicit   TLS from the first byte (SMTPS) with --cert/--key
  --tls starttls   plain SMTP that offers STARTTLS with --cert/--key; login only after it
  --tls none       plain SMTP, login allowed without TLS
  --refuse ADDR    RCPT TO:<ADDR> is answered "550 5.1.1 <ADDR>: Recipient address rejected: ..."
  --silent-after-data   takes the whole message, then never answers its end
"""
import argparse
import asyncio
import json
import logging
import os
import socket
import ssl
import sys
import threading
import warnings

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from read_mail import describe  # noqa: E402

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


class Store:
    def __init__(self, folder, refuse=None, silent=False):
        self.folder = folder
        self.count = 0
        self.refuse = refuse
        self.silent = silent

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address == self.refuse:
            return "550 5.1.1 <%s>: Recipient address rejected: User unknown" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.folder, "message-%d" % self.count)
        raw = envelope.original_content or envelope.content
        login = getattr(session.auth_data, "login", None)
        with open(base + ".eml", "wb") as f:
            f.write(raw)
        record = {
            "mail_from": envelope.mail_from,
            "rcpt_tos": envelope.rcpt_tos,
            # session.ssl covers STARTTLS; an implicit TLS transport shows its ssl_object.
            "tls": session.ssl is not None
            or server.transport.get_extra_info("ssl_object") is not None,
            "login": login.decode() if isinstance(login, bytes) else login,
            "message": describe(raw),
        }
        with open(base + ".json.tmp", "w") as f:
            json.dump(record, f)
        os.replace(base + ".json.tmp", base + ".json")
        if self.silent:
            await asyncio.sleep(3600)
        return "250 Message accepted"


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def main():
    # aiosmtpd warns about AUTH without STARTTLS even under implicit TLS; the tests choose that.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--tls", choices=["implicit", "starttls", "none"], default="none")
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--user", default="tester")
    ap.add_argument("--password", default="secret")
    ap.add_argument("--lifetime", type=float, default=60.0)
    ap.add_argument("--refuse")
    ap.add_argument("--silent-after-data", action="store_true")
    args = ap.parse_args()

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (getattr(auth_data, "login", None) == args.user.encode()
              and getattr(auth_data, "password", None) == args.password.encode())
        return AuthResult(success=ok, handled=False, auth_data=auth_data)

    context = None
    if args.tls != "none":
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

    kwargs = dict(hostname="127.0.0.1", port=free_port(), authenticator=authenticator,
                  auth_required=True)
    if args.tls == "implicit":
        kwargs.update(ssl_context=context, auth_require_tls=False)
    elif args.tls == "starttls":
        kwargs.update(tls_context=context, require_starttls=False, auth_require_tls=True)
    else:
        kwargs.update(auth_require_tls=False)

    controller = Controller(Store(args.out, args.refuse, args.silent_after_data), **kwargs)
    controller.start()
    print("PORT %d" % controller.port, flush=True)

    done = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
    done.wait(args.lifetime)
    controller.stop()


if __name__ == "__main__":
    main()
