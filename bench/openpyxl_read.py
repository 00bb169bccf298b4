#!/usr/bin/env python3
"""Reads every cell of an .xlsx workbook with openpyxl in read-only mode, as a reader would: a
comparison point of the benchmarks. Prints the number of non-empty cells."""
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=True)
count = 0
for sheet in book.worksheets:
    for row in sheet.iter_rows(values_only=True):
        for v in row:
            if v is not None and v != "":
                count += 1
print(count)
