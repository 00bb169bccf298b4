#!/usr/bin/python3
"""Dumps what openpyxl reads from an .xlsx workbook in the JSON shape of xls-dump.

    openpyxl_dump.py FILE

Cells are openpyxl's non-empty cells of every worksheet, row by row ("number", "date", "text",
"boolean", and "error" for error values, which xls-dump has no kind for); formula cells give
their cached values (data_only). Chart sheets are left out, as openpyxl has no cells for them.

A date's value is given in xls-dump's day count, days since 30 December 1899. openpyxl gives a
date-time for a serial of one day or more, and a bare time of day or a duration for the serials
below one (or for duration formats): those are the serial itself, which is moved to the day
count as xls-dump counts it (1900 system: serials below 61 one day on, since the system has a 29
February 1900 that the calendar lacks; 1904 system: 1462 days on). Exit status 1 with openpyxl's
message on standard error when openpyxl cannot read the file.
"""
import datetime
import json
import sys
import warnings

import openpyxl

BASE = datetime.datetime(1899, 12, 30)


def serial_to_day_count(serial, epoch1904):
    if epoch1904:
        return serial + 1462.0
    d = serial + 1.0
    if d > 61.0:
        d -= 1.0
    return d


def date_value(value, epoch1904):
    if isinstance(value, datetime.datetime):
        return (value - BASE) / datetime.timedelta(days=1)
    if isinstance(value, datetime.date):
        return (datetime.datetime.combine(value, datetime.time()) - BASE) / datetime.timedelta(days=1)
    if isinstance(value, datetime.time):
        seconds = value.hour * 3600 + value.minute * 60 + value.second + value.microsecond / 1e6
        return serial_to_day_count(seconds / 86400.0, epoch1904)
    return serial_to_day_count(value / datetime.timedelta(days=1), epoch1904)


def cell_entry(cell, epoch1904):
    value = cell.value
    if value is None:
        return None
    if cell.data_type == "e":
        return "error", str(value)
    if isinstance(value, bool):
        return "boolean", value
    if isinstance(value, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        return "date", date_value(value, epoch1904)
    if isinstance(value, (int, float)):
        return "number", value
    return "text", str(value)


def dump(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        book = openpyxl.load_workbook(path, read_only=False, data_only=True, keep_links=False)
    epoch1904 = book.epoch == openpyxl.utils.datetime.MAC_EPOCH
    sheets = []
    for sheet in book.worksheets:
        cells = []
        for (row, col), cell in sorted(sheet._cells.items()):
            entry = cell_entry(cell, epoch1904)
            if entry is None:
                continue
            cells.append({"row": row - 1, "col": col - 1, "kind": entry[0], "value": entry[1]})
        sheets.append({"name": sheet.title, "visible": sheet.sheet_state == "visible", "cells": cells})
    return {"sheets": sheets, "epoch1904": epoch1904}


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        data = dump(sys.argv[1])
    except Exception as e:  # openpyxl raises many kinds of errors on packages it cannot read
        print("%s: %s" % (type(e).__name__, e), file=sys.stderr)
        return 1
    json.dump(data, sys.stdout, ensure_ascii=False)
    sys.stdout.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
