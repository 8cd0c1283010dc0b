#!/usr/bin/python3
"""Builds fuzz seeds from the committed workbook fixtures: the packages themselves, their members
in the list form of fuzz_package_members, and run inputs (extension byte + file bytes)."""
import os
import sys
import zipfile

fixtures, seeds, out = sys.argv[1:4]
for sub in ("packages", "members", "run"):
    os.makedirs(os.path.join(out, sub), exist_ok=True)


def members_form(path):
    data = bytearray()
    with zipfile.ZipFile(path) as z:
        for info in z.infolist():
            name = info.filename.encode()[:255]
            content = z.read(info)[:65535]
            data += bytes([len(name)]) + name + len(content).to_bytes(2, "little") + content
    return bytes(data)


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
            except zipfile.BadZipFile:
                pass
        code = {"csv": 0, "tsv": 1, "xlsx": 2, "xlsm": 2, "ods": 3}.get(ext)
        if code is not None:
            open(os.path.join(out, "run", f"{count}.bin"), "wb").write(bytes([code]) + raw)
for sub in ("packages", "members", "run"):
    if not os.listdir(os.path.join(out, sub)):
        open(os.path.join(out, sub, "empty"), "wb").write(b"\x00")
