#!/usr/bin/env python3
"""Writes the sample delivery note as a flat OpenDocument spreadsheet (delivery-note.fods).

Where each value and label goes is not written here: it comes from form-layout.tsv beside this
script, the program's own form layout exported (the app tests check that the two agree). This
script only says what the sample holds. build.sh turns the .fods into .xls and .xlsx (and the blank
form into template.xls) with LibreOffice.

Usage: make_sample.py [--goods N] [--number NUMBER] [--variant NAME] [OUT.fods]
       make_sample.py --cell-table   (the README's table of what goes in which cell, on standard output)

Every cell is formatted for what it holds (the layout's "cell kind"): codes and identifiers as
text, so that a number typed into them keeps its leading zeros and all its digits; the document
date as a date; amounts and prices with two decimals. The goods sheet computes columns J, L and M
with formulas (ROUND(F*G;2), the tax by the rate in K, J+L); the signer kind and the tax rate
offer lists of the allowed values.

Variants (the test fixtures and the blank form are made from them):
  template    the blank form: every label and caption where the layout puts them, no value at all,
              and the goods formulas on its first GOODS_ROWS rows
  bad-itn     the seller's taxpayer number has 11 digits (the document breaks the schema)
  accountant  a form as accountants fill it: fractional quantities, a tax rate in a percent cell,
              a bank code in a "000000000" cell, the date typed as text, a totals row under the goods
"""
import argparse
import csv
import datetime
import os
from xml.sax.saxutils import escape

HERE = os.path.dirname(os.path.abspath(__file__))


class Styled:
    """A value shown through a number format of the sheet's own (a style of the .fods)."""

    def __init__(self, value, style, value_type, shown):
        self.value, self.style, self.value_type, self.shown = value, style, value_type, shown


class Formula:
    """A cell computed by a formula (OpenFormula text after "of:=") with the value it gives."""

    def __init__(self, formula, value, style):
        self.formula, self.value, self.style = formula, value, style


class Formatted:
    """A value (or none) in a cell of the given style, with an optional list of allowed values."""

    def __init__(self, value, style, validation=None):
        self.value, self.style, self.validation = value, style, validation


# The blank form's goods rows that carry the formulas.
GOODS_ROWS = 100
# The lists the form offers: the signer's kind and the tax rates.
SIGNER_KINDS = ["1", "2", "3"]
TAX_RATES = ["22%", "20%", "10%", "7%", "5%", "0%", "без НДС"]
# The style of each kind of cell.
KIND_STYLES = {"code": "ceText", "date": "ceDate", "money": "ceMoney", "rate": "cePercent"}


def goods_formulas(row):
    """Columns J, L and M of spreadsheet row `row` (1-based): cost, tax by the rate in K, cost with
    tax. A rate typed as text ("20%") counts as its number; "без НДС" as no tax."""
    j, k = f"[.J{row}]", f"[.K{row}]"
    return {
        "Goods.PriceWithoutTax": f"ROUND([.F{row}]*[.G{row}];2)",
        "Goods.TaxAmount": f"ROUND({j}*IF(ISNUMBER({k});{k};IF(ISERROR(VALUE({k}));0;VALUE({k})));2)",
        "Goods.PriceWithTax": f"{j}+[.L{row}]",
    }


def read_layout(path=os.path.join(HERE, "form-layout.tsv")):
    """Fields by name and the captions, as the program's exported form layout gives them."""
    fields, captions = {}, []
    with open(path, encoding="utf-8", newline="") as f:
        rows = [r for r in csv.reader((line for line in f if not line.startswith("#")), delimiter="\t",
                                      quoting=csv.QUOTE_NONE)]
    head = rows[0]
    for r in rows[1:]:
        rec = dict(zip(head, r))
        if rec["kind"] == "field":
            fields[rec["name"]] = rec
        elif rec["kind"] == "caption":
            captions.append(rec)
    return fields, captions


def cell_ref(a1):
    """"D24" -> (23, 3)."""
    col = 0
    i = 0
    while a1[i].isalpha():
        col = col * 26 + ord(a1[i]) - ord("A") + 1
        i += 1
    return int(a1[i:]) - 1, col - 1


# What the sample holds, by the field names of the layout.
HEADER = {
    "DocFlow.SenderId": "2ZX-4D7F3A1C2B0E4A5C9F1B0D3E2C1A7B6F",
    "DocFlow.ReciverId": "2ZZ-9C1E2D3F4A5B6C7D8E9F0A1B2C3D4E5F",
    "DocFlow.OperatorName": "ООО \"Оператор Пример\"",
    "DocFlow.OperatorITN": "7689005177",
    "DocFlow.OperatorId": "2ZZ",
    "Invoice.SenderName": "ООО \"Ромашка\"",
    "Invoice.CurrencyName": "Российский рубль",
    "Invoice.CurrencyCode": "643",
    "Invoice.Number": "125",
    "Invoice.Date": datetime.date(2020, 1, 21),
    "Saler.FirmName": "ООО \"Ромашка\"",
    "Saler.ITN": "7789012347",
    "Saler.RegistrationReasonCode": "778901001",
    "Saler.AddrIndex": "101000",
    "Saler.AddrRegionCode": "77",
    "Saler.AddrCity": "Москва",
    "Saler.AddrStreet": "Примерная",
    "Saler.AddrHouse": "19",
    "Saler.AddrApartament": "5",
    "Saler.ContactPhone": "+7 495 000-00-01",
    "Saler.ContactEMail": "info@romashka.example",
    "Saler.BankAccount": "40702810600000004321",
    "Saler.BankName": "АО Банк Пример",
    "Saler.BankIdCode": "044599987",
    "Saler.BankCorrAcc": "30101810600000000987",
    "Buyer.ITN": "788901234506",
    "Buyer.StateRegistration": "77 №012345678 от 01.02.2015",
    "Buyer.Surname": "Иванов",
    "Buyer.Name": "Пётр",
    "Buyer.PatrName": "Сергеевич",
    "Buyer.AddrIndex": "190000",
    "Buyer.AddrRegionCode": "78",
    "Buyer.AddrCity": "Санкт-Петербург",
    "Buyer.AddrStreet": "Образцовый проспект",
    "Buyer.AddrHouse": "28",
    "Buyer.AddrBuilding": "А",
    "Buyer.ContactPhone": "+7 812 000-00-02",
    "Buyer.BankAccount": "40802810000000007654",
    "Buyer.BankName": "АО Банк Пример",
    "Buyer.BankIdCode": "044099876",
    "Buyer.BankCorrAcc": "30101810300000000876",
    "Signer.Kind": 3,
    "Signer.FirmName": "ООО \"Ромашка\"",
    "Signer.ITN": "7789012347",
    "Signer.Job": "Генеральный директор",
    "Signer.Authority": "1",
    "Signer.Status": "1",
    "Signer.AuthorityBasis": "Должностные обязанности",
    "Signer.Surname": "Смирнова",
    "Signer.Name": "Анна",
    "Signer.PatrName": "Викторовна",
}

BASE_GOODS = [
    ("00-001", "Бумага офисная А4, 500 листов", "упак", "778", 10, 250.0, "Россия", ""),
    ("00-002", "Картридж лазерный", "шт", "796", 2, 3550.5, "Китай", "10130010/150120/0001234"),
    ("00-003", "Степлер металлический", "шт", "796", 5, 412.4, "Германия", "10702070/200120/0004567"),
]


def goods_items(count, accountant=False):
    """Each item's values by field name, and its tax amount (a column the program does not read)."""
    items = []
    for n in range(1, count + 1):
        code, name, unit, unit_code, qty, price, country, decl = BASE_GOODS[(n - 1) % len(BASE_GOODS)]
        if accountant and n == 1:
            qty = 2.5  # kilograms, say
        without_tax = round(qty * price, 2)
        tax = round(without_tax * 0.2, 2)
        rate = Styled(0.2, "cePercent", "percentage", "20%")
        items.append(({
            "Goods.Number": n, "Goods.Code": code if count <= 3 else f"{code}-{n}", "Goods.Name": name,
            "Goods.Unit": unit, "Goods.UnitCode": unit_code, "Goods.Amount": qty, "Goods.Price": price,
            "Goods.Country": country, "Goods.Declaration": decl, "Goods.PriceWithoutTax": without_tax,
            "Goods.TaxValue": rate, "Goods.PriceWithTax": round(without_tax + tax, 2), "Goods.TaxAmount": tax,
        }, tax))
    return items


def cell(value):
    if isinstance(value, Formula):
        v = value.value
        return (f'<table:table-cell table:style-name="{value.style}" table:formula="of:={escape(value.formula)}" '
                f'office:value-type="float" office:value="{v!r}"><text:p>{v:.2f}</text:p></table:table-cell>')
    if isinstance(value, Formatted):
        inner = cell(value.value)
        attrs = "" if "table:style-name=" in inner.split(">")[0] else f' table:style-name="{value.style}"'
        if value.validation:
            attrs += f' table:content-validation-name="{value.validation}"'
        return inner.replace("<table:table-cell", "<table:table-cell" + attrs, 1)
    if value is None or value == "":
        return "<table:table-cell/>"
    if isinstance(value, Styled):
        return (f'<table:table-cell table:style-name="{value.style}" office:value-type="{value.value_type}" '
                f'office:value="{value.value!r}"><text:p>{escape(value.shown)}</text:p></table:table-cell>')
    if isinstance(value, datetime.date):
        return ('<table:table-cell table:style-name="ceDate" office:value-type="date" '
                f'office:date-value="{value.isoformat()}"><text:p>{value.strftime("%d.%m.%Y")}</text:p>'
                "</table:table-cell>")
    if isinstance(value, (int, float)):
        return (f'<table:table-cell office:value-type="float" office:value="{value!r}">'
                f"<text:p>{value}</text:p></table:table-cell>")
    return f'<table:table-cell office:value-type="string"><text:p>{escape(str(value))}</text:p></table:table-cell>'


def table(name, cells, widths):
    """A sheet of the cells given as {(row, col): value}."""
    out = [f'<table:table table:name="{escape(name)}">']
    for w in widths:
        out.append(f'<table:table-column table:style-name="{w}"/>')
    last = -1
    for r in sorted({r for r, _ in cells}):
        if r > last + 1:
            out.append(f'<table:table-row table:number-rows-repeated="{r - last - 1}"><table:table-cell/></table:table-row>')
        row = [cells.get((r, c)) for c in range(max(c for rr, c in cells if rr == r) + 1)]
        out.append("<table:table-row>" + "".join(cell(v) for v in row) + "</table:table-row>")
        last = r
    out.append("</table:table>")
    return "\n".join(out)


def document(goods_count, number=None, variant=None):
    fields, captions = read_layout()
    header = dict(HEADER)
    if variant == "template":
        header, goods_count = {}, 0
    if number is not None:
        header["Invoice.Number"] = number
    if variant == "bad-itn":
        header["Saler.ITN"] = "77890123471"
    accountant = variant == "accountant"
    if accountant:
        header["Saler.BankIdCode"] = Styled(44599987, "ceBic", "float", "044599987")
        header["Invoice.Date"] = "21.01.2020"

    def formatted(f, value):
        """A value in the cell of field f, formatted for the field's kind (and its list)."""
        kind = f["cell kind"].split()[0]
        if kind == "signer":
            return Formatted(str(value) if value != "" else "", "ceText", "valSigner")
        if kind == "rate":
            return Formatted(value, "cePercent", "valRate")
        if kind in KIND_STYLES and not isinstance(value, (Styled, Formula)):
            return Formatted(value, KIND_STYLES[kind])
        return value

    sheets = ({}, {})
    for cap in captions:
        sheets[int(cap["sheet"])][(int(cap["row"]), int(cap["col"]))] = cap["label"]
    for name, f in fields.items():
        sheet = sheets[int(f["sheet"])]
        sheet[cell_ref(f["label cell"])] = f["label"]
        if f["repeated"] == "no":
            sheet[(int(f["row"]), int(f["col"]))] = formatted(f, header.get(name, ""))
    goods = sheets[1]
    first_row = next(int(f["row"]) for f in fields.values() if f["repeated"] == "yes")
    items = goods_items(goods_count, accountant)
    for i in range(max(len(items), GOODS_ROWS if variant == "template" else 0)):
        values, tax = items[i] if i < len(items) else ({}, 0.0)
        formulas = goods_formulas(first_row + i + 1)
        for name, f in fields.items():
            if f["repeated"] != "yes":
                continue
            col = int(f["col"])
            if name in formulas:
                goods[(first_row + i, col)] = Formula(formulas[name], values.get(name, 0.0), "ceMoney")
            elif name in values or variant == "template":
                goods[(first_row + i, col)] = formatted(f, values.get(name, ""))
    if accountant:
        # A totals row under the goods, as accountants add one.
        row = first_row + len(items)
        goods[(row, int(fields["Goods.Number"]["col"]))] = "Итого"
        for name in ("Goods.PriceWithoutTax", "Goods.PriceWithTax"):
            goods[(row, int(fields[name]["col"]))] = round(sum(v[name] for v, _ in items), 2)

    return f"""<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
<office:automatic-styles>
 <number:date-style style:name="N_ddmmyyyy">
  <number:day number:style="long"/><number:text>.</number:text>
  <number:month number:style="long"/><number:text>.</number:text>
  <number:year number:style="long"/>
 </number:date-style>
 <number:percentage-style style:name="N_percent">
  <number:number number:decimal-places="0" number:min-integer-digits="1"/><number:text>%</number:text>
 </number:percentage-style>
 <number:number-style style:name="N_bic"><number:number number:decimal-places="0" number:min-integer-digits="9"/></number:number-style>
 <number:text-style style:name="N_text"><number:text-content/></number:text-style>
 <number:number-style style:name="N_money"><number:number number:decimal-places="2" number:min-integer-digits="1"/></number:number-style>
 <style:style style:name="ceDate" style:family="table-cell" style:data-style-name="N_ddmmyyyy"/>
 <style:style style:name="cePercent" style:family="table-cell" style:data-style-name="N_percent"/>
 <style:style style:name="ceBic" style:family="table-cell" style:data-style-name="N_bic"/>
 <style:style style:name="ceText" style:family="table-cell" style:data-style-name="N_text"/>
 <style:style style:name="ceMoney" style:family="table-cell" style:data-style-name="N_money"/>
 <style:style style:name="coLabel" style:family="table-column"><style:table-column-properties style:column-width="3.2in"/></style:style>
 <style:style style:name="coNarrow" style:family="table-column"><style:table-column-properties style:column-width="0.3in"/></style:style>
 <style:style style:name="coValue" style:family="table-column"><style:table-column-properties style:column-width="3.6in"/></style:style>
 <style:style style:name="coGoods" style:family="table-column"><style:table-column-properties style:column-width="1.2in"/></style:style>
</office:automatic-styles>
<office:body><office:spreadsheet>
{validations()}
{table("Шапка", sheets[0], ["coLabel", "coNarrow", "coNarrow", "coValue"])}
{table("Товары", sheets[1], ["coGoods"] * 13)}
</office:spreadsheet></office:body></office:document>
"""


def validations():
    """The lists the form offers: the signer's kind in D135, a tax rate in column K."""
    def in_list(name, base, values, error):
        items = ";".join(f'&quot;{escape(v)}&quot;' for v in values)
        return (f'<table:content-validation table:name="{name}" table:condition="of:cell-content-is-in-list({items})" '
                f'table:allow-empty-cell="true" table:base-cell-address="{base}" table:display-list="unsorted">'
                f'<table:error-message table:display="true" table:message-type="stop"><text:p>{escape(error)}</text:p>'
                "</table:error-message></table:content-validation>")
    return ("<table:content-validations>" +
            in_list("valSigner", "Шапка.D135", SIGNER_KINDS, "Выберите 1 (физическое лицо), 2 (ИП) или 3 (организация).") +
            in_list("valRate", "Товары.K4", TAX_RATES, "Выберите ставку НДС из списка.") +
            "</table:content-validations>")


def shown(value):
    """A sample value as the sheet shows it, for the README's table."""
    if isinstance(value, Styled):
        return value.shown
    if isinstance(value, (Formula, Formatted)):
        return shown(value.value)
    if isinstance(value, datetime.date):
        return value.strftime("%d.%m.%Y")
    if isinstance(value, float):
        return f"{value:g}".replace(".", ",")
    return str(value)


def cell_table():
    """The README's table: every field of the form by its cell (a goods field by its column), with
    its label and the sample's value, under the captions of the header sheet."""
    fields, captions = read_layout()
    heads = {int(c["row"]): c["label"] for c in captions if c["sheet"] == "0" and c["row"] != "0"}
    out = ["| Ячейка | Что вписать | Пример |", "|---|---|---|"]
    for f in sorted((f for f in fields.values() if f["sheet"] == "0"), key=lambda f: int(f["row"])):
        for row in sorted(r for r in heads if r < int(f["row"])):
            out.append(f"| | **{heads.pop(row)}** | |")
        out.append(f'| {f["cell"]} | {f["label"]} | {escape(shown(HEADER.get(f["name"], ""))).replace("|", "/")} |')
    out += ["", "| Столбец | Что вписать | Пример (строка 4) |", "|---|---|---|"]
    first, _ = goods_items(1)[0]
    for f in sorted((f for f in fields.values() if f["sheet"] == "1"), key=lambda f: int(f["col"])):
        out.append(f'| {f["cell"].rstrip("0123456789")} | {f["label"]} | {shown(first[f["name"]])} |')
    return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--goods", type=int, default=3)
    ap.add_argument("--number", default=None, help="the document number (default 125)")
    ap.add_argument("--variant", choices=["template", "bad-itn", "accountant"], default=None)
    ap.add_argument("--cell-table", action="store_true", help="print the README's table of cells")
    ap.add_argument("out", nargs="?", default="delivery-note.fods")
    a = ap.parse_args()
    if a.cell_table:
        print(cell_table(), end="")
        return
    with open(a.out, "w", encoding="utf-8") as f:
        f.write(document(a.goods, a.number, a.variant))


if __name__ == "__main__":
    main()
