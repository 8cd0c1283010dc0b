#!/usr/bin/python3
"""Builds fuzz seeds from the committed workbook fixtures: the packages themselves, their members
in the list form of fuzz_package_members, run inputs (extension byte + file bytes), and for
fuzz_xml_reader every XML member and every document in the seed folder's xml/ (no cut byte + bytes)."""
import os
import sys
import zipfile

fixtures, seeds, out = sys.argv[1:4]
for sub in ("packages", "members", "run", "xml"):
    os.makedirs(os.path.join(out, sub), exist_ok=True)


def members_form(path):
    data = bytearray()
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            name = info.filename.encode()[:255]
            content = z.read(info)[:65535]
            data += bytes([len(name)]) + name + len(content).to_bytes(2, "little") + content
    return bytes(data)


def write_xml_seed(name, content):
    # A leading zero byte: no cuts; the reader then chooses its own.
    open(os.path.join(out, "xml", name), "wb").write(b"\x00" + content)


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
            open(os.path.join(out, "packages", f"{count}.{ext}"), "wb").write(raw)
            try:
                open(os.path.join(out, "members", f"{count}.bin"), "wb").write(members_form(path))
                with zipfile.ZipFile(path) as z:
                    for index, info in enumerate(z.infolist()):
                        if info.filename.endswith((".xml", ".rels")):
                            write_xml_seed(f"{count}_{index}.xml", z.read(info))
            except zipfile.BadZipFile:
                pass
        code = {"csv": 0, "tsv": 1, "xlsx": 2, "xlsm": 2, "ods": 3}.get(ext)
        if code is not None:
            open(os.path.join(out, "run", f"{count}.bin"), "wb").write(bytes([code]) + raw)
xml_seeds = os.path.join(seeds, "xml")
for name in sorted(os.listdir(xml_seeds)) if os.path.isdir(xml_seeds) else []:
    with open(os.path.join(xml_seeds, name), "rb") as f:
        write_xml_seed("seed_" + name, f.read())
for sub in ("packages", "members", "run", "xml"):
    if not os.listdir(os.path.join(out, sub)):
        open(os.path.join(out, sub, "empty"), "wb").write(b"\x00")
