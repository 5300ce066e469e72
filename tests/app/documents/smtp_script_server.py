#!/usr/bin/env python3
"""A scripted SMTP server for the mail tests that must see a server misbehave, on 127.0.0.1.

Listens on a free port, prints "PORT <n>", and serves connections one after another until its
standard input closes or --lifetime seconds pass. Every line a client sends is appended to
--log, so a test can prove what never went out (an AUTH, a message).

  --mode auth-no-starttls   offers AUTH PLAIN LOGIN but no STARTTLS, accepts everything
  --mode starttls-refused   offers STARTTLS and AUTH, then answers STARTTLS with 454
  --mode silent             accepts the connection and never says a word
"""
import argparse
import os
import socket
import sys
import threading

EHLO = {
    "auth-no-starttls": ["250-scripted.test", "250-AUTH PLAIN LOGIN", "250 8BITMIME"],
    "starttls-refused": ["250-scripted.test", "250-STARTTLS", "250-AUTH PLAIN LOGIN",
                         "250 8BITMIME"],
}


def serve(conn, mode, log):
    conn.settimeout(30)
    f = conn.makefile("rwb", buffering=0)

    def say(*lines):
        f.write(b"".join(l.encode() + b"\r\n" for l in lines))

    if mode == "silent":
        while f.readline():
            pass
        return
    say("220 scripted.test ESMTP")
    in_data = False
    while True:
        line = f.readline()
        if not line:
            return
        with open(log, "ab") as out:
            out.write(line)
        if in_data:
            if line in (b".\r\n", b".\n"):
                in_data = False
                say("250 2.0.0 queued")
            continue
        verb = line.split(b" ")[0].strip().upper()
        if verb == b"EHLO":
            say(*EHLO[mode])
        elif verb == b"HELO":
            say("250 scripted.test")
        elif verb == b"STARTTLS":
            say("454 4.7.0 TLS not available due to local problem")
        elif verb == b"AUTH":
            say("235 2.7.0 Authentication successful")
        elif verb in (b"MAIL", b"RCPT", b"RSET", b"NOOP"):
            say("250 2.1.0 OK")
        elif verb == b"DATA":
            in_data = True
            say("354 End data with <CR><LF>.<CR><LF>")
        elif verb == b"QUIT":
            say("221 2.0.0 Bye")
            return
        else:
            say("502 5.5.2 Command not recognized")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", choices=["auth-no-starttls", "starttls-refused", "silent"],
                    required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--lifetime", type=float, default=60.0)
    args = ap.parse_args()
    open(args.log, "wb").close()

    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    listener.settimeout(0.5)
    print("PORT %d" % listener.getsockname()[1], flush=True)

    done = threading.Event()
    threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
    threading.Timer(args.lifetime, done.set).start()
    while not done.is_set():
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        worker = threading.Thread(target=lambda c=conn: (serve_safely(c, args.mode, args.log)),
                                  daemon=True)
        worker.start()
    listener.close()
    os._exit(0)  # the timer thread and silent connections are not waited for


def serve_safely(conn, mode, log):
    try:
        serve(conn, mode, log)
    except OSError:
        pass
    finally:
        conn.close()


if __name__ == "__main__":
    main()
