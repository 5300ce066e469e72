#!/usr/bin/python3
"""Reads a table back as a spreadsheet program's user would, and prints it as one JSON object.

read_sheet.py xlsx FILE: the first sheet through openpyxl, every cell with its value, its type
("n" number, "s" text, "d" date), its number format and whether it is bold; the frozen cell and
the column widths.
read_sheet.py csv FILE DELIMITER: the rows through Python's csv module, and whether the file
starts with a UTF-8 byte order mark and ends its rows in CRLF.
"""
import csv
import datetime
import json
import sys


def read_xlsx(path):
    import openpyxl

    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    rows = []
    for row in sheet.iter_rows():
        cells = []
        for cell in row:
            value = cell.value
            if isinstance(value, datetime.datetime):
                value = value.isoformat()
            cells.append({"v": value, "t": cell.data_type if cell.value is not None else None,
                          "f": cell.number_format, "b": bool(cell.font and cell.font.b)})
        rows.append(cells)
    widths = {k: d.width for k, d in sheet.column_dimensions.items()}
    return {"sheet": sheet.title, "freeze": sheet.freeze_panes, "rows": rows, "widths": widths}


def read_csv(path, delimiter):
    with open(path, "rb") as raw:
        data = raw.read()
    with open(path, encoding="utf-8-sig", newline="") as text:
        rows = list(csv.reader(text, delimiter=delimiter))
    # Every row ends in CRLF; a line break inside a field is the field's own.
    return {"bom": data.startswith(b"\xef\xbb\xbf"), "crlf": data.count(b"\r\n") == len(rows)
            and data.endswith(b"\r\n"), "rows": rows}


def main():
    kind, path = sys.argv[1], sys.argv[2]
    result = read_xlsx(path) if kind == "xlsx" else read_csv(path, sys.argv[3])
    json.dump(result, sys.stdout, ensure_ascii=False)


main()
