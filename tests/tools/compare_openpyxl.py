#!/usr/bin/python3
"""Compares, file by file, the cells xls-dump reads from .xlsx/.xlsm packages with those
Debian's openpyxl reads (openpyxl_dump.py), the way compare_xlrd.py compares the .xls corpus.

    compare_openpyxl.py --xls-dump PATH --corpus DIR [--expected LIST] [--report]

LIST is the committed list of known disagreements ("FILE | SHEET | CELL | WHAT | WHY"); exit
status 0 when it accounts for every disagreement and every line of it is still met, 1 when not,
77 when openpyxl or the corpus is missing.
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import compare_xlrd  # noqa: E402


def run_openpyxl(path):
    import openpyxl_dump
    try:
        return openpyxl_dump.dump(path), None
    except Exception as e:  # noqa: BLE001 - openpyxl fails in many ways on damaged packages
        return None, "%s: %s" % (type(e).__name__, e)


if __name__ == "__main__":
    sys.exit(compare_xlrd.main(oracle="openpyxl", extensions=(".xlsx", ".xlsm"), dump=run_openpyxl))
