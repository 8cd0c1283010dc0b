#!/usr/bin/python3
"""Builds fuzz seeds from the committed workbook fixtures, from the packages of any further folders
given (fuzz/coverage.sh passes those the tests build, see VELLOR_FUZZ_SEEDS in
tests/support/package_builder.cpp), and from a few ZIP archives made here whose container is out of
the ordinary: the packages themselves, their members in the list form of fuzz_package_members, run
inputs (extension byte + file bytes), and for fuzz_xml_reader every XML member and every document
in the seed folder's xml/ (no cut byte + bytes).
Usage: make_seeds.py FIXTURES SEEDS OUT [PACKAGE_FOLDER...]"""
import io
import os
import struct
import sys
import zipfile
import zlib

fixtures, seeds, out = sys.argv[1:4]
package_folders = sys.argv[4:]
for sub in ("packages", "members", "run", "xml"):
    os.makedirs(os.path.join(out, sub), exist_ok=True)


def members_form(raw):
    data = bytearray()
    with zipfile.ZipFile(io.BytesIO(raw)) as z:
        for info in z.infolist():
            name = info.filename.encode()[:255]
            content = z.read(info)[:65535]
            data += bytes([len(name)]) + name + len(content).to_bytes(2, "little") + content
    return bytes(data)


def write_xml_seed(name, content):
    # A leading zero byte: no cuts; the reader then chooses its own.
    open(os.path.join(out, "xml", name), "wb").write(b"\x00" + content)


def write(sub, name, data):
    open(os.path.join(out, sub, name), "wb").write(data)


def add_package(name, ext, raw, xml=True):
    """A workbook package: as it is, as a run input and, when it opens, as members and XML."""
    write("packages", f"{name}.{ext}", raw)
    write("run", f"{name}.bin", bytes([2 if ext in ("xlsx", "xlsm") else 3]) + raw)
    try:
        write("members", f"{name}.bin", members_form(raw))
        if xml:
            with zipfile.ZipFile(io.BytesIO(raw)) as z:
                for index, info in enumerate(z.infolist()):
                    if info.filename.endswith((".xml", ".rels")):
                        write_xml_seed(f"{name}_{index}.xml", z.read(info))
    except (zipfile.BadZipFile, zlib.error, NotImplementedError, RuntimeError, ValueError):
        pass


count = 0
for folder, _, files in os.walk(fixtures):
    for name in sorted(files):
        path = os.path.join(folder, name)
        ext = name.rsplit(".", 1)[-1].lower()
        with open(path, "rb") as f:
            raw = f.read()
        if len(raw) > 200_000:
            continue
        count += 1
        if ext in ("xlsx", "xlsm", "ods"):
            add_package(str(count), ext, raw)
        elif ext in ("csv", "tsv"):
            write("run", f"{count}.bin", bytes([0 if ext == "csv" else 1]) + raw)

# The packages the tests build: each a workbook case of its own. An ods has a mimetype or a
# content.xml; anything else is taken for an xlsx.
for folder in package_folders:
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            raw = f.read()
        ext = "xlsx"
        try:
            with zipfile.ZipFile(io.BytesIO(raw)) as z:
                if {"mimetype", "content.xml"} & set(z.namelist()):
                    ext = "ods"
        except zipfile.BadZipFile:
            pass
        add_package("test_" + name.rsplit(".", 1)[0], ext, raw, xml=False)


# ---- ZIP containers out of the ordinary, around one small xlsx ----------------------------------

WORKBOOK = {
    "[Content_Types].xml": b'<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/'
    b'package/2006/content-types"/>',
    "xl/workbook.xml": b'<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" '
    b'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>'
    b'<sheet name="Blad1" sheetId="1" r:id="rId1"/></sheets></workbook>',
    "xl/_rels/workbook.xml.rels": b'<Relationships xmlns="http://schemas.openxmlformats.org/package/'
    b'2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/'
    b'officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>',
}


def worksheet(padding=0):
    rows = b"".join(b'<row r="%d"><c r="A%d" t="inlineStr"><is><t>regel %d</t></is></c>'
                    b'<c r="B%d"><v>%d.5</v></c></row>' % (i, i, i, i, i) for i in range(1, 6))
    return (b'<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>'
            + rows + b" " * padding + b"</sheetData></worksheet>")


def archive(members, zip64=False, descriptor=False):
    """A ZIP archive of deflated members written field by field, so that the fields can be what
    the ordinary writers never make: sizes and offsets in zip64 extra fields (with the zip64 end
    record), or sizes and checksum in a data descriptor after the data."""
    local, directory = bytearray(), bytearray()
    for name, content in members.items():
        name = name.encode()
        compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
        data = compressor.compress(content) + compressor.flush()
        crc = zlib.crc32(content)
        offset = len(local)
        flags = 0x0808 if descriptor else 0x0800
        sizes = (0, 0, 0) if descriptor else (crc, len(data), len(content))
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 45 if zip64 else 20, flags, 8, 0, 0x21, *sizes,
                             len(name), 0) + name + data
        if descriptor:
            local += struct.pack("<IIII", 0x08074B50, crc, len(data), len(content))
        extra = b""
        fields = (crc, len(data), len(content), offset)
        if zip64:
            extra = struct.pack("<HHQQQ", 1, 24, len(content), len(data), offset)
            fields = (crc, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45 if zip64 else 20, 45 if zip64 else 20,
                                 flags, 8, 0, 0x21, fields[0], fields[1], fields[2], len(name), len(extra), 0,
                                 0, 0, 0, fields[3]) + name + extra
    start = len(local)
    tail = b""
    count = len(members)
    if zip64:
        record = len(local) + len(directory)
        tail += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, len(directory), start)
        tail += struct.pack("<IIQI", 0x07064B50, 0, record, 1)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(directory), start, 0)
    return bytes(local + directory + tail + end)


def damaged(raw, member, at, replacement):
    """The archive with bytes of one member's compressed data replaced (at a fraction of it)."""
    with zipfile.ZipFile(io.BytesIO(raw)) as z:
        info = z.getinfo(member)
    start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
    position = start + int(info.compress_size * at)
    return raw[:position] + replacement + raw[position + len(replacement):]


plain = dict(WORKBOOK, **{"xl/worksheets/sheet1.xml": worksheet()})
# A worksheet of 5 MiB, mostly blanks: read by the inflating thread beside the parser.
large = dict(WORKBOOK, **{"xl/worksheets/sheet1.xml": worksheet(5 * 1024 * 1024)})
containers = {
    "zip64": archive(plain, zip64=True),
    "data_descriptor": archive(plain, descriptor=True),
    "large_member": archive(large),
    "large_member_damaged": damaged(archive(large), "xl/worksheets/sheet1.xml", 0.8, b"\xff" * 32),
    "damaged_deflate": damaged(archive(plain), "xl/worksheets/sheet1.xml", 0.5, b"\xff" * 8),
}
# A checksum that does not match the member's content.
checksum = bytearray(archive(plain))
for at in range(len(checksum) - 4):
    if checksum[at:at + 4] in (b"PK\x03\x04", b"PK\x01\x02"):
        field = at + (14 if checksum[at + 2] == 3 else 16)
        checksum[field] ^= 0x55
containers["checksum_mismatch"] = bytes(checksum)
for name, raw in containers.items():
    add_package("container_" + name, "xlsx", raw, xml=False)

xml_seeds = os.path.join(seeds, "xml")
for name in sorted(os.listdir(xml_seeds)) if os.path.isdir(xml_seeds) else []:
    with open(os.path.join(xml_seeds, name), "rb") as f:
        write_xml_seed("seed_" + name, f.read())
for sub in ("packages", "members", "run", "xml"):
    if not os.listdir(os.path.join(out, sub)):
        open(os.path.join(out, sub, "empty"), "wb").write(b"\x00")
