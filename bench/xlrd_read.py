#!/usr/bin/env python3
"""Reads every cell of a workbook with xlrd, as a reader would: the comparison point of the
benchmarks. Prints the number of non-empty cells."""
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1])
count = 0
for sheet in book.sheets():
    for r in range(sheet.nrows):
        for v in sheet.row_values(r):
            if v != "":
                count += 1
print(count)
