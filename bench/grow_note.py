#!/usr/bin/python3
"""Writes a delivery note of N goods rows from one of 1,000 (made by samples/make_sample.py and
LibreOffice): the header sheet as it is, the goods rows repeated in turn and numbered from 1.
Debian's python3-xlrd and python3-xlwt.

Usage: grow_note.py NOTE-1000.xls OUT.xls N [--blank COLUMN]
  --blank COLUMN: the goods rows leave that column (from 0; 1 is the goods code) empty, a note
  whose every row breaks the same rule.
"""
import sys, xlrd, xlwt
src, out, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
blank = int(sys.argv[5]) if len(sys.argv) > 5 and sys.argv[4] == "--blank" else None
book = xlrd.open_workbook(src)
w = xlwt.Workbook(encoding="utf-8")
date_style = xlwt.easyxf(num_format_str="dd.mm.yyyy")
for si in range(2):
    s = book.sheet_by_index(si)
    o = w.add_sheet(s.name)
    rows = range(s.nrows) if si == 0 else range(3)
    for r in rows:
        for c in range(s.ncols):
            cell = s.cell(r, c)
            if cell.ctype == xlrd.XL_CELL_EMPTY: continue
            if cell.ctype == xlrd.XL_CELL_DATE: o.write(r, c, cell.value, date_style)
            else: o.write(r, c, cell.value)
    if si == 1:
        for i in range(n):
            r = 3 + (i % 1000)
            for c in range(s.ncols):
                cell = s.cell(r, c)
                if c == 0: o.write(3 + i, c, i + 1); continue
                if cell.ctype == xlrd.XL_CELL_EMPTY or c == blank: continue
                o.write(3 + i, c, cell.value)
w.save(out)
