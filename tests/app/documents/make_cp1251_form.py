#!/usr/bin/env python3
"""Writes an application form as an outside issuer does: in Windows-1251, declared so, and
certified with an XML certificate computed here, apart from the program's own code: Python's
cp1251 codec for the texts and librhash for GOST R 34.11-94 (test parameters).

  make_cp1251_form.py OUT CONSTANT_HEX [--no-certificate]

The certificate hashes the 32-byte constant followed by the texts of the text-only elements in
document order, cut to the length of the texts alone.
"""
import ctypes
import ctypes.util
import sys

RHASH_GOST94 = 0x800

FIELDS = [
    ("AppNum", "42"),
    ("FNFctNum", "9999078900054321"),
    ("ErrDate", "202401311005"),
    ("OrgUserName", "ООО «Ромашка и сыновья»"),
    ("OrgUserINN", "1234567894"),
    ("OrgCTOName", "ЦТО Касса-Сервис"),
    ("OrgCTOINN", "7707083893"),
    ("KKMModel", "АТОЛ 30Ф"),
    ("KKMNum", "0000000000012345"),
    ("OpCond", "1"),
    ("LivePhase", "3"),
    ("FailureDesc", "Не печатает чек; ошибка ФН 235 — «Ошибка ФН»"),
    ("Person", "Щукин Ёж Юрьевич"),
    ("ContactPhone", "+7 495 123-45-67"),
    ("ContactEMail", "cto@example.ru"),
    ("WarrantyCase", "0"),
    ("TestingResult", "2"),
    ("Warning", "0"),
    ("ArcState", "2"),
    ("TestDate", "20240201"),
]


def gost94(data):
    lib = ctypes.CDLL(ctypes.util.find_library("rhash") or "librhash.so.0")
    lib.rhash_library_init()
    out = ctypes.create_string_buffer(64)
    if lib.rhash_msg(RHASH_GOST94, data, len(data), out) != 0:
        raise SystemExit("librhash failed")
    return out.raw[:32]


def main():
    out, constant = sys.argv[1], bytes.fromhex(sys.argv[2])
    texts = b"".join(value.encode("cp1251") for _, value in FIELDS)
    lines = ['<?xml version="1.0" encoding="windows-1251"?>', "<FNApplicationForm>"]
    lines += ["  <%s>%s</%s>" % (name, value, name) for name, value in FIELDS]
    if "--no-certificate" not in sys.argv[3:]:
        digest = gost94((constant + texts)[: len(texts)])
        lines.append("  <Certificate>%s</Certificate>" % digest.hex().upper())
    lines.append("</FNApplicationForm>")
    with open(out, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp1251"))


if __name__ == "__main__":
    main()
