#!/usr/bin/python3
"""Writes an xlsx whose worksheet inflates to GIB gibibytes (white space between two rows), to
check that streamed parts stay within bounded memory: run the command line on it under
/usr/bin/time -v. Usage: bench/big_member.py OUT.xlsx [GIB] [space|rows]
"space" fills with one white-space text node, "rows" with empty rows."""
import struct
import sys
import zlib

out_path = sys.argv[1]
gib = float(sys.argv[2]) if len(sys.argv) > 2 else 3.0
NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
header = "".join(f'<c r="{chr(65 + i)}1" t="inlineStr"><is><t>h{i}</t></is></c>' for i in range(14))
row2 = "".join(f'<c r="{chr(65 + i)}2"><v>{i}</v></c>' for i in range(14))
start = f'<worksheet><sheetData><row r="1">{header}</row>'.encode()
end = f'<row r="2">{row2}</row></sheetData></worksheet>'.encode()
mode = sys.argv[3] if len(sys.argv) > 3 else "space"
filler = b" " * (1 << 20) if mode == "space" else b'<row r="2"/>' * ((1 << 20) // 12)
members = {
    "xl/workbook.xml": f'<workbook xmlns:r="{NS}"><sheets><sheet name="S" r:id="rId1"/></sheets></workbook>'.encode(),
    "xl/_rels/workbook.xml.rels": f'<Relationships><Relationship Id="rId1" Type="{NS}/worksheet" '
                                  f'Target="worksheets/sheet1.xml"/></Relationships>'.encode(),
}


def big_member():
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    crc = 0
    size = 0
    data = bytearray()
    for piece in [start] + [filler] * int(gib * 1024) + [end]:
        crc = zlib.crc32(piece, crc)
        size += len(piece)
        data += compressor.compress(piece)
    data += compressor.flush()
    return bytes(data), crc, size


with open(out_path, "wb") as f:
    directory = b""
    entries = [(name, zlib.compress(content)[2:-4], zlib.crc32(content), len(content)) for name, content in members.items()]
    entries.append(("xl/worksheets/sheet1.xml", *big_member()))
    for name, data, crc, size in entries:
        offset = f.tell()
        # Sizes above 4 GiB would need ZIP64; keep GIB below 4.
        local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(data), size & 0xFFFFFFFF, len(name), 0)
        f.write(local + name.encode() + data)
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc, len(data),
                                 size & 0xFFFFFFFF, len(name), 0, 0, 0, 0, 0, offset) + name.encode()
    start_dir = f.tell()
    f.write(directory)
    f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(directory), start_dir, 0))
