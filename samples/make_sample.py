#!/usr/bin/env python3
"""Writes the sample delivery note as a flat OpenDocument spreadsheet (delivery-note.fods).

The form is fixed: the header sheet carries every value in column D at a fixed row, with its
Russian label in column A; the goods sheet carries one item per row from spreadsheet row 4.
build.sh turns the .fods into .xls and .xlsx with LibreOffice.

Usage: make_sample.py [--goods N] [OUT.fods]
"""
import argparse
import datetime
from xml.sax.saxutils import escape

# (row, label, value); rows are zero-based, values go to column D.
HEADER = [
    (0, "Универсальный передаточный документ (УПД)", None),
    (2, "Идентификатор отправителя", "2AL-4D7F3A1C2B0E4A5C9F1B0D3E2C1A7B6F"),
    (4, "Идентификатор получателя", "2BE-9C1E2D3F4A5B6C7D8E9F0A1B2C3D4E5F"),
    (6, "Сведения об операторе ЭДО", None),
    (8, "Наименование оператора", "ООО \"Компания Тензор\""),
    (10, "ИНН оператора", "7605016030"),
    (12, "Идентификатор оператора", "2BE"),
    (14, "Сведения о счёте-фактуре", None),
    (15, "Наименование экономического субъекта", "ООО \"Ромашка\""),
    (17, "Наименование валюты", "Российский рубль"),
    (19, "Код валюты", "643"),
    (21, "Номер документа", "125"),
    (23, "Дата документа", datetime.date(2020, 1, 21)),
    (25, "Продавец", None),
    (26, "Наименование организации", "ООО \"Ромашка\""),
    (28, "ИНН", "7707083893"),
    (30, "Свидетельство о регистрации ИП", ""),
    (32, "КПП", "773601001"),
    (34, "Иные сведения", ""),
    (36, "Фамилия (для ИП)", ""),
    (38, "Имя (для ИП)", ""),
    (40, "Отчество (для ИП)", ""),
    (42, "Адрес", None),
    (44, "Индекс", "117997"),
    (46, "Код региона", "77"),
    (48, "Район", ""),
    (50, "Город", "Москва"),
    (52, "Населённый пункт", ""),
    (54, "Улица", "Вавилова"),
    (56, "Дом", "19"),
    (58, "Корпус", ""),
    (60, "Квартира / офис", "5"),
    (62, "Контакты", None),
    (64, "Телефон", "+7 495 500-55-50"),
    (66, "Электронная почта", "info@romashka.example"),
    (68, "Банковские реквизиты", None),
    (70, "Расчётный счёт", "40702810938000000001"),
    (72, "Наименование банка", "ПАО Сбербанк"),
    (74, "БИК", "044525225"),
    (76, "Корреспондентский счёт", "30101810400000000225"),
    (79, "Покупатель", None),
    (80, "Наименование организации", ""),
    (82, "ИНН", "500100732259"),
    (84, "Свидетельство о регистрации ИП", "77 №012345678 от 01.02.2015"),
    (86, "КПП", ""),
    (88, "Иные сведения", ""),
    (90, "Фамилия (для ИП)", "Иванов"),
    (92, "Имя (для ИП)", "Пётр"),
    (94, "Отчество (для ИП)", "Сергеевич"),
    (96, "Адрес", None),
    (98, "Индекс", "190000"),
    (100, "Код региона", "78"),
    (102, "Район", ""),
    (104, "Город", "Санкт-Петербург"),
    (106, "Населённый пункт", ""),
    (108, "Улица", "Невский проспект"),
    (110, "Дом", "28"),
    (112, "Корпус", "А"),
    (114, "Квартира / офис", ""),
    (116, "Контакты", None),
    (118, "Телефон", "+7 812 123-45-67"),
    (120, "Электронная почта", ""),
    (122, "Банковские реквизиты", None),
    (124, "Расчётный счёт", "40802810955000000002"),
    (126, "Наименование банка", "ПАО Сбербанк"),
    (128, "БИК", "044030653"),
    (130, "Корреспондентский счёт", "30101810500000000653"),
    (133, "Подписант", None),
    (134, "Тип подписанта (1 - физ. лицо, 2 - ИП, 3 - юр. лицо)", 3),
    (136, "Наименование организации", "ООО \"Ромашка\""),
    (138, "ИНН", "7707083893"),
    (140, "Свидетельство о регистрации ИП", ""),
    (142, "Иные сведения", ""),
    (144, "Должность", "Генеральный директор"),
    (146, "Область полномочий", "1"),
    (148, "Статус", "1"),
    (150, "Основание полномочий", "Должностные обязанности"),
    (152, "Основание полномочий организации", ""),
    (154, "Фамилия", "Смирнова"),
    (156, "Имя", "Анна"),
    (158, "Отчество", "Викторовна"),
]

GOODS_HEADER = ["№", "Код товара", "Наименование", "Ед. изм.", "Код ед.", "Количество", "Цена",
                "Страна происхождения", "Номер декларации", "Стоимость без НДС", "Ставка НДС",
                "Сумма НДС", "Стоимость с НДС"]

BASE_GOODS = [
    ("00-001", "Бумага офисная А4, 500 листов", "упак", "778", 10, 250.0, "Россия", ""),
    ("00-002", "Картридж лазерный", "шт", "796", 2, 3550.5, "Китай", "10130010/150120/0001234"),
    ("00-003", "Степлер металлический", "шт", "796", 5, 412.4, "Германия", "10702070/200120/0004567"),
]


def goods_rows(count):
    rows = []
    for n in range(1, count + 1):
        code, name, unit, unit_code, qty, price, country, decl = BASE_GOODS[(n - 1) % len(BASE_GOODS)]
        without_tax = round(qty * price, 2)
        tax = round(without_tax * 0.2, 2)
        rows.append([n, code if count <= 3 else f"{code}-{n}", name, unit, unit_code, qty, price,
                     country, decl, without_tax, "20%", tax, round(without_tax + tax, 2)])
    return rows


def cell(value):
    if value is None or value == "":
        return "<table:table-cell/>"
    if isinstance(value, datetime.date):
        return ('<table:table-cell table:style-name="ceDate" office:value-type="date" '
                f'office:date-value="{value.isoformat()}"><text:p>{value.strftime("%d.%m.%Y")}</text:p>'
                "</table:table-cell>")
    if isinstance(value, (int, float)):
        return (f'<table:table-cell office:value-type="float" office:value="{value!r}">'
                f"<text:p>{value}</text:p></table:table-cell>")
    return f'<table:table-cell office:value-type="string"><text:p>{escape(str(value))}</text:p></table:table-cell>'


def table(name, rows, widths):
    out = [f'<table:table table:name="{escape(name)}">']
    for w in widths:
        out.append(f'<table:table-column table:style-name="{w}"/>')
    last = -1
    for r, cells in rows:
        if r > last + 1:
            out.append(f'<table:table-row table:number-rows-repeated="{r - last - 1}"><table:table-cell/></table:table-row>')
        out.append("<table:table-row>" + "".join(cell(v) for v in cells) + "</table:table-row>")
        last = r
    out.append("</table:table>")
    return "\n".join(out)


def document(goods_count):
    header_rows = [(r, [label, None, None, value]) for r, label, value in HEADER]
    goods = [(0, ["Сведения о товарах"]), (2, GOODS_HEADER)]
    goods += [(3 + i, row) for i, row in enumerate(goods_rows(goods_count))]
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
 <number:date-style style:name="N_ddmmyyyy">
  <number:day number:style="long"/><number:text>.</number:text>
  <number:month number:style="long"/><number:text>.</number:text>
  <number:year number:style="long"/>
 </number:date-style>
 <style:style style:name="ceDate" style:family="table-cell" style:data-style-name="N_ddmmyyyy"/>
 <style:style style:name="coLabel" style:family="table-column"><style:table-column-properties style:column-width="3.2in"/></style:style>
 <style:style style:name="coNarrow" style:family="table-column"><style:table-column-properties style:column-width="0.3in"/></style:style>
 <style:style style:name="coValue" style:family="table-column"><style:table-column-properties style:column-width="3.6in"/></style:style>
 <style:style style:name="coGoods" style:family="table-column"><style:table-column-properties style:column-width="1.2in"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet>
{table("Шапка", header_rows, ["coLabel", "coNarrow", "coNarrow", "coValue"])}
{table("Товары", goods, ["coGoods"] * 13)}
</office:spreadsheet></office:body></office:document>
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--goods", type=int, default=3)
    ap.add_argument("out", nargs="?", default="delivery-note.fods")
    a = ap.parse_args()
    with open(a.out, "w", encoding="utf-8") as f:
        f.write(document(a.goods))


if __name__ == "__main__":
    main()
