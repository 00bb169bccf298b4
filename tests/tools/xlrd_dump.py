#!/usr/bin/python3
"""Dumps what xlrd reads from an .xls workbook in the JSON shape of xls-dump.

    xlrd_dump.py FILE

Cells are xlrd's non-empty cells row by row ("number", "date", "text", "boolean", and "error"
for error values, which xls-dump has no kind for). A date's value is given in xls-dump's day
count: days since 30 December 1899, with the 1900 date system's serials below 61 moved to the
real calendar and 1904-system serials moved by 1462 days. Exit status 1 with xlrd's message on
standard error when xlrd cannot read the file.
"""
import json
import sys

import xlrd


def date_value(serial, datemode):
    if datemode == 1:
        return serial + 1462.0
    d = serial + 1.0
    if d > 61.0:
        d -= 1.0
    return d


KINDS = {
    xlrd.XL_CELL_TEXT: "text",
    xlrd.XL_CELL_NUMBER: "number",
    xlrd.XL_CELL_DATE: "date",
    xlrd.XL_CELL_BOOLEAN: "boolean",
    xlrd.XL_CELL_ERROR: "error",
}


def dump(path):
    book = xlrd.open_workbook(path, formatting_info=False, on_demand=False, logfile=open("/dev/null", "w"))
    sheets = []
    for sheet in book.sheets():
        cells = []
        for r in range(sheet.nrows):
            for c, cell in enumerate(sheet.row(r)):
                kind = KINDS.get(cell.ctype)
                if kind is None:
                    continue
                value = cell.value
                if kind == "date":
                    value = date_value(value, book.datemode)
                elif kind == "boolean":
                    value = bool(value)
                elif kind == "error":
                    value = xlrd.error_text_from_code.get(value, str(value))
                cells.append({"row": r, "col": c, "kind": kind, "value": value})
        sheets.append({"name": sheet.name, "visible": sheet.visibility == 0, "cells": cells})
    return {"sheets": sheets, "datemode": book.datemode}


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        data = dump(sys.argv[1])
    except Exception as e:  # xlrd raises many kinds of errors on files it cannot read
        print("%s: %s" % (type(e).__name__, e), file=sys.stderr)
        return 1
    json.dump(data, sys.stdout, ensure_ascii=False)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
