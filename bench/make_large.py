#!/usr/bin/env python3
"""Writes the large benchmark workbook with xlwt: two sheets of 65535 rows x 10 columns holding
numbers, dates and Cyrillic text.

Usage: make_large.py OUT.xls [ROWS]
"""
import datetime
import sys

import xlwt


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 65535
    book = xlwt.Workbook(encoding="utf-8")
    date_style = xlwt.easyxf(num_format_str="dd.mm.yyyy")
    money_style = xlwt.easyxf(num_format_str="#,##0.00")
    words = ["Бумага офисная", "Картридж", "Степлер", "Папка-регистратор", "Ручка шариковая"]
    base = datetime.date(2020, 1, 1)
    for s in range(2):
        sheet = book.add_sheet(f"Лист{s + 1}")
        for r in range(rows):
            n = r + s * rows
            sheet.write(r, 0, n + 1)
            sheet.write(r, 1, f"{words[n % len(words)]} №{n}")
            sheet.write(r, 2, base + datetime.timedelta(days=n % 3650), date_style)
            sheet.write(r, 3, (n % 997) * 1.25, money_style)
            sheet.write(r, 4, n % 13)
            sheet.write(r, 5, f"Россия, г. Москва, ул. Примерная, д. {n % 200}")
            sheet.write(r, 6, n * 0.001)
            sheet.write(r, 7, base + datetime.timedelta(days=(n * 7) % 3650), date_style)
            sheet.write(r, 8, f"Код-{n % 10000:04d}")
            sheet.write(r, 9, (n % 5000) / 3.0)
    book.save(out)


if __name__ == "__main__":
    main()
