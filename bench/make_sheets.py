#!/usr/bin/env python3
"""Writes a workbook of N sheets with xlwt, each holding a small header of three cells (so that
every sheet has cells to store), for the memory cost of sheets.

Usage: make_sheets.py OUT.xls N
"""
import sys

import xlwt


def main():
    out, count = sys.argv[1], int(sys.argv[2])
    book = xlwt.Workbook(encoding="utf-8")
    for s in range(count):
        sheet = book.add_sheet(f"Лист{s + 1}")
        sheet.write(0, 0, "Наименование")
        sheet.write(0, 1, "Количество")
        sheet.write(1, 1, s + 1)
    book.save(out)


if __name__ == "__main__":
    main()
