#!/usr/bin/python3
"""Writes the small seed inputs of the fuzz targets (standard library only):
biff/*.bin are "Workbook" streams (the workbook targets wrap them into a compound file),
xlsx/*.xlsx are packages for the .xlsx reader."""
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))


def record(kind, body=b""):
    return struct.pack("<HH", kind, len(body)) + body


def bof(dt):
    # BIFF8, the substream's type, build and year, the file history flags, the lowest version.
    return record(0x0809, struct.pack("<HHHHII", 0x0600, dt, 0x0DBB, 0x07CC, 0, 6))


EOF_ = record(0x000A)


def globals_and_sheet():
    sheet_name = "Лист1".encode("utf-16-le")
    # The sheet's offset is the length of the globals, whose size does not depend on it.
    offset = len(bof(0x0005) + record(0x0042, b"00") + record(0x0085, b"0" * (8 + len(sheet_name))) + EOF_)
    boundsheet_body = struct.pack("<IBBBB", offset, 0, 0, len("Лист1"), 1) + sheet_name
    globals_part = bof(0x0005) + record(0x0042, struct.pack("<H", 1200)) + record(0x0085, boundsheet_body) + EOF_
    sheet = (bof(0x0010) + record(0x0200, struct.pack("<IIHHH", 0, 4, 0, 4, 0)) +
             record(0x0203, struct.pack("<HHHd", 2, 3, 15, 125.0)) +
             record(0x0204, struct.pack("<HHHH", 3, 3, 15, 5) + b"\x00" + b"Hello") + EOF_)
    return globals_part + sheet


def encrypted():
    # FILEPASS of the RC4 kind with a salt and a verifier no password matches.
    body = struct.pack("<HHH", 1, 1, 1) + bytes(range(16)) + bytes(range(16, 32)) + bytes(range(32, 48))
    return bof(0x0005) + record(0x002F, body) + EOF_


def package():
    parts = {
        "[Content_Types].xml": '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/></Types>',
        "_rels/.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>',
        "xl/workbook.xml": '<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
        'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
        '<sheet name="Шапка" sheetId="1" r:id="r1"/><sheet name="Товары" sheetId="2" r:id="r2"/></sheets></workbook>',
        "xl/_rels/workbook.xml.rels": '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
        '<Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>'
        '<Relationship Id="r2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>'
        '<Relationship Id="r3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>'
        '</Relationships>',
        "xl/sharedStrings.xml": '<?xml version="1.0"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
        '<si><t>2ZX-1</t></si><si><t>Товар</t></si></sst>',
        "xl/worksheets/sheet1.xml": '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
        '<sheetData><row r="3"><c r="D3" t="s"><v>0</v></c></row><row r="24"><c r="D24"><v>43851</v></c></row></sheetData></worksheet>',
        "xl/worksheets/sheet2.xml": '<?xml version="1.0"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
        '<sheetData><row r="4"><c r="A4"><v>1</v></c><c r="B4" t="s"><v>1</v></c><c r="F4"><v>2</v></c></row></sheetData></worksheet>',
    }
    path = os.path.join(HERE, "xlsx", "two-sheets.xlsx")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts.items():
            info = zipfile.ZipInfo(name, date_time=(2020, 1, 21, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            z.writestr(info, text.encode("utf-8"))


with open(os.path.join(HERE, "biff", "globals-and-sheet.bin"), "wb") as f:
    f.write(globals_and_sheet())
with open(os.path.join(HERE, "biff", "encrypted.bin"), "wb") as f:
    f.write(encrypted())
package()
