#!/usr/bin/env python3
"""Reads a mail as a mail client would, with Python's email package under its default policy,
and prints (or returns) what it found as JSON: the decoded headers, the addresses, every part
and every defect the parser recorded in the message, its parts and its headers.

  read_mail.py FILE     prints the description of the message in FILE
"""
import json
import sys
from email import message_from_bytes, policy


def header_defects(part):
    found = []
    for name, value in part.items():
        for d in getattr(value, "defects", ()):
            found.append("%s: %s" % (name, type(d).__name__))
    return found


def addresses(header):
    if header is None:
        return None
    return [[a.display_name, a.addr_spec] for a in header.addresses]


def text(raw):
    return None if raw is None else str(raw)


def describe(raw_bytes):
    msg = message_from_bytes(raw_bytes, policy=policy.default)
    # compat32 keeps the headers as they were sent, encoded words included.
    raw = message_from_bytes(raw_bytes, policy=policy.compat32)
    defects = [type(d).__name__ for d in msg.defects] + header_defects(msg)
    parts = []
    if msg.is_multipart():
        for part, raw_part in zip(msg.iter_parts(), raw.get_payload()):
            part_defects = [type(d).__name__ for d in part.defects] + header_defects(part)
            defects += part_defects
            payload = part.get_payload(decode=True) or b""
            parts.append({
                "content_type": part.get_content_type(),
                "raw_content_type": text(raw_part.get("Content-Type")),
                "raw_disposition": text(raw_part.get("Content-Disposition")),
                "charset": part.get_content_charset(),
                "transfer_encoding": text(part.get("Content-Transfer-Encoding")),
                "disposition": part.get_content_disposition(),
                "filename": part.get_filename(),
                "name": part.get_param("name"),
                "payload_hex": payload.hex(),
                "text": part.get_content() if part.get_content_maintype() == "text" else None,
                "defects": part_defects,
            })
        body_hex = ""
    else:
        body_hex = (msg.get_payload(decode=True) or b"").hex()
    lines = raw_bytes.split(b"\r\n")
    return {
        "raw_subject": text(raw.get("Subject")),
        "subject": text(msg.get("Subject")),
        "raw_from": text(raw.get("From")),
        "from": text(msg.get("From")),
        "from_addresses": addresses(msg.get("From")),
        "raw_to": text(raw.get("To")),
        "to": addresses(msg.get("To")),
        "date": text(msg.get("Date")),
        "message_id": text(msg.get("Message-ID")),
        "content_type": msg.get_content_type(),
        "charset": msg.get_content_charset(),
        "transfer_encoding": text(msg.get("Content-Transfer-Encoding")),
        "preamble": msg.preamble,
        "body_hex": body_hex,
        "parts": parts,
        "defects": defects,
        "longest_header_line": max(len(l) for l in lines[:lines.index(b"")]),
        "bare_line_ends": sum(l.count(b"\n") + l.count(b"\r") for l in lines),
    }


if __name__ == "__main__":
    with open(sys.argv[1], "rb") as f:
        json.dump(describe(f.read()), sys.stdout)
