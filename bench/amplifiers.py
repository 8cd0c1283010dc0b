#!/usr/bin/python3
"""Writes small files that stand for large tables, to measure what the model costs for what a table
holds rather than for its size on disk. Usage: bench/amplifiers.py [OUT] (default bench/out/).

- repeated_row_1m.ods: 14 headers, one styled empty row repeated 1,000,000 times, a last row
  (14 million cells).
- repeated_row_3m5.ods: the same with 3,500,000 repeats (49 million cells, just under the limit of
  50,000,000 cells of one table).
- shared_string_500.xlsx: one shared string of 500 characters in 1.4 million cells (100,000 rows x
  14): 700 MB of cell text, within the limit of 1 GiB.
- shared_string_4000.xlsx: the same string of 4,000 characters: 5.6 GB of cell text, refused.
- many_sheets_60k.ods: 60,000 sheets of one row of 14 cells each: what every table costs however
  little it holds.

Files are written with zlib directly (no spreadsheet library needed) and cached in OUT."""
import os
import sys
import zipfile

OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "out")
HEADERS = ["Naam", "Adres", "Plaats", "Datum", "Tijd", "Bedrag", "Aantal", "Code",
           "Omschrijving", "Status", "Telefoon", "E-mail", "Opmerking", "Referentie"]


def write_zip(path, members):
    """members: (name, text, compress) in order; written to a temporary name, then renamed."""
    part = path + ".part"
    with zipfile.ZipFile(part, "w") as archive:
        for name, text, compress in members:
            archive.writestr(name, text, zipfile.ZIP_DEFLATED if compress else zipfile.ZIP_STORED)
    os.replace(part, path)


def repeated_row_ods(path, repeats):
    if os.path.exists(path):
        return
    def text_row(texts):
        return "<table:table-row>" + "".join(
            f'<table:table-cell office:value-type="string"><text:p>{t}</text:p></table:table-cell>'
            for t in texts) + "</table:table-row>"
    content = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
        'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
        'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
        'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" office:version="1.2">'
        '<office:automatic-styles><style:style style:name="ce1" style:family="table-cell">'
        '<style:table-cell-properties fo:background-color="#ffff00"/></style:style></office:automatic-styles>'
        '<office:body><office:spreadsheet><table:table table:name="Blad1">'
        + text_row(HEADERS)
        + f'<table:table-row table:number-rows-repeated="{repeats}">'
          '<table:table-cell table:style-name="ce1" table:number-columns-repeated="14"/></table:table-row>'
        + text_row(["x"] * 14)
        + "</table:table></office:spreadsheet></office:body></office:document-content>")
    manifest = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" '
        'manifest:version="1.2"><manifest:file-entry manifest:full-path="/" '
        'manifest:media-type="application/vnd.oasis.opendocument.spreadsheet"/>'
        '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>'
        "</manifest:manifest>")
    write_zip(path, [("mimetype", "application/vnd.oasis.opendocument.spreadsheet", False),
                     ("content.xml", content, True), ("META-INF/manifest.xml", manifest, True)])


def many_sheets_ods(path, sheets):
    if os.path.exists(path):
        return
    row = "<table:table-row>" + "".join(
        f'<table:table-cell office:value-type="string"><text:p>{h}</text:p></table:table-cell>'
        for h in HEADERS) + "</table:table-row>"
    content = (
        '<?xml version="1.0" encoding="UTF-8"?>'
        '<office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
        'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
        'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" office:version="1.2">'
        '<office:body><office:spreadsheet>'
        + "".join(f'<table:table table:name="Blad{k + 1}">{row}</table:table>' for k in range(sheets))
        + "</office:spreadsheet></office:body></office:document-content>")
    write_zip(path, [("mimetype", "application/vnd.oasis.opendocument.spreadsheet", False),
                     ("content.xml", content, True)])


def column(j):
    name = ""
    j += 1
    while j:
        j, r = divmod(j - 1, 26)
        name = chr(65 + r) + name
    return name


def shared_string_xlsx(path, length, rows=100_000):
    if os.path.exists(path):
        return
    main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    text = ("Vellor " * (length // 7 + 1))[:length - 1] + "."
    sheet = [f'<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="{main}"><sheetData>']
    sheet.append('<row r="1">' + "".join(f'<c r="{column(j)}1" t="s"><v>{j + 1}</v></c>' for j in range(14))
                 + "</row>")
    for r in range(2, rows + 2):
        sheet.append(f'<row r="{r}">' + "".join(f'<c r="{column(j)}{r}" t="s"><v>0</v></c>' for j in range(14))
                     + "</row>")
    sheet.append("</sheetData></worksheet>")
    strings = (f'<?xml version="1.0" encoding="UTF-8"?><sst xmlns="{main}" count="{rows * 14 + 14}" '
               f'uniqueCount="15"><si><t>{text}</t></si>' + "".join(f"<si><t>{h}</t></si>" for h in HEADERS)
               + "</sst>")
    write_zip(path, [
        ("[Content_Types].xml",
         '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/'
         'content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
         'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/></Types>', True),
        ("_rels/.rels",
         '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
         f'package/2006/relationships"><Relationship Id="rId1" Type="{rel}/officeDocument" '
         'Target="xl/workbook.xml"/></Relationships>', True),
        ("xl/workbook.xml",
         f'<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="{main}" xmlns:r="{rel}"><sheets>'
         '<sheet name="Blad1" sheetId="1" r:id="rId1"/></sheets></workbook>', True),
        ("xl/_rels/workbook.xml.rels",
         '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/'
         f'package/2006/relationships"><Relationship Id="rId1" Type="{rel}/worksheet" '
         f'Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="{rel}/sharedStrings" '
         'Target="sharedStrings.xml"/></Relationships>', True),
        ("xl/worksheets/sheet1.xml", "".join(sheet), True),
        ("xl/sharedStrings.xml", strings, True),
    ])


def main():
    os.makedirs(OUT, exist_ok=True)
    files = [os.path.join(OUT, name) for name in
             ("repeated_row_1m.ods", "repeated_row_3m5.ods", "shared_string_500.xlsx", "shared_string_4000.xlsx",
              "many_sheets_60k.ods")]
    repeated_row_ods(files[0], 1_000_000)
    repeated_row_ods(files[1], 3_500_000)
    shared_string_xlsx(files[2], 500)
    shared_string_xlsx(files[3], 4000)
    many_sheets_ods(files[4], 60_000)
    print(" ".join(files))


if __name__ == "__main__":
    main()
