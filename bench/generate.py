#!/usr/bin/python3
"""Generates the benchmark inputs: a 14-column table of ROWS rows as csv, xlsx (XlsxWriter,
default mode: shared strings) and, through LibreOffice, ods and a second xlsx. Files are cached in
OUT."""
import csv
import datetime
import os
import random
import shutil
import subprocess
import sys

ROWS = int(os.environ.get("VELLOR_BENCH_ROWS", "200000"))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "out")
os.makedirs(OUT, exist_ok=True)

HEADERS = ["Naam", "Adres", "Plaats", "Datum", "Tijd", "Bedrag", "Aantal", "Code",
           "Omschrijving", "Status", "Telefoon", "E-mail", "Opmerking", "Referentie"]
FIRST = ["Jan", "Piet", "Ko\u00ebn", "Ans", "Fran\u00e7oise", "J\u00fcrgen", "Zo\u00eb", "Marie", "Bram", "S\u00f8ren"]
LAST = ["de Vries", "Jansen", "van den Berg", "Bakker", "M\u00fcller", "O'Neil", "\u00c5str\u00f6m", "Visser"]
STREETS = ["Dorpsstraat", "Kerkweg", "Stationsplein", "Molenlaan", "Havenkade"]
CITIES = ["Utrecht", "Zwolle", "'s-Hertogenbosch", "Li\u00e8ge", "Gent", "M\u00fcnster"]
WORDS = ["levering", "ophalen", "\"spoed\"", "na 17:00", "bel, eerst", "pakket", "retour", "caf\u00e9", "\u20ac 5 korting"]


def rows(seed=12345):
    rnd = random.Random(seed)
    for i in range(ROWS):
        text = " ".join(rnd.choice(WORDS) for _ in range(rnd.randint(2, 8)))
        if i % 10 == 0:
            text += "\n" + " ".join(rnd.choice(WORDS) for _ in range(3))
        yield [
            f"{rnd.choice(FIRST)} {rnd.choice(LAST)}",
            f"{rnd.choice(STREETS)} {rnd.randint(1, 300)}",
            rnd.choice(CITIES),
            datetime.date(2020, 1, 1) + datetime.timedelta(days=rnd.randint(0, 2000)),
            datetime.time(rnd.randint(0, 23), rnd.randint(0, 59), rnd.randint(0, 59)),
            round(rnd.uniform(0, 10000), 2),
            rnd.randint(1, 500),
            f"NL{rnd.randint(100000, 999999)}",
            text,
            rnd.choice(["open", "klaar", "bezig", "geannuleerd"]),
            f"06-{rnd.randint(10000000, 99999999)}",
            f"klant{i}@example.nl",
            rnd.choice(["", "", "let op; hond", "sleutel bij buren", "\u00bd pallet"]),
            f"REF-{i:07d}",
        ]


REMARKS = ["graag bellen; niet aanbellen", "pakket bij de \"achterdeur\"", "caf\u00e9 gesloten op maandag",
           "sleutel ligt onder de mat \U0001F511", "na 17:00 \u00e0 l'entr\u00e9e", "let op: hond!"]


def write_csv(path):
    # Like operators' exports: about one row in four carries a quoted remark over two lines (some
    # with a semicolon or a doubled quote inside), a few cells have spaces around them, and the
    # text has accented letters and an emoji.
    rnd = random.Random(54321)
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, quoting=csv.QUOTE_MINIMAL)
        w.writerow(HEADERS)
        for i, r in enumerate(rows()):
            r[3] = r[3].isoformat()
            r[4] = r[4].isoformat()
            r[8] = r[8].replace("\n", " ")
            if i % 4 == 0:
                r[12] = rnd.choice(REMARKS) + "\n" + rnd.choice(REMARKS)
            if i % 50 == 0:
                r[2] = "  " + r[2] + " "
            w.writerow(r)


def write_xlsx(path):
    import xlsxwriter
    wb = xlsxwriter.Workbook(path)
    ws = wb.add_worksheet("Briefing")
    date_format = wb.add_format({"num_format": "dd/mm/yyyy"})
    time_format = wb.add_format({"num_format": "hh:mm:ss"})
    money = wb.add_format({"num_format": "#,##0.00", "bg_color": "#FFFF00"})
    ws.write_row(0, 0, HEADERS)
    for i, r in enumerate(rows(), start=1):
        ws.write_string(i, 0, r[0])
        ws.write_string(i, 1, r[1])
        ws.write_string(i, 2, r[2])
        ws.write_datetime(i, 3, datetime.datetime.combine(r[3], datetime.time()), date_format)
        ws.write_datetime(i, 4, r[4], time_format)
        ws.write_number(i, 5, r[5], money)
        ws.write_number(i, 6, r[6])
        for j in range(7, 14):
            if r[j]:
                ws.write_string(i, j, r[j])
    wb.close()


def main():
    csv_path = os.path.join(OUT, f"table_{ROWS}_remarks.csv")
    xlsx_path = os.path.join(OUT, f"table_{ROWS}.xlsx")
    ods_path = os.path.join(OUT, f"table_{ROWS}.ods")
    if not os.path.exists(csv_path):
        write_csv(csv_path + ".part")
        os.replace(csv_path + ".part", csv_path)
    if not os.path.exists(xlsx_path):
        write_xlsx(xlsx_path + ".part.xlsx")
        os.replace(xlsx_path + ".part.xlsx", xlsx_path)
    lo_xlsx_path = os.path.join(OUT, f"table_{ROWS}_libreoffice.xlsx")
    if os.environ.get("VELLOR_BENCH_LIBREOFFICE", "1") == "1":
        # LibreOffice writes the ods and its own xlsx (shared strings, other markup) the way
        # operators' files look; this takes a few minutes once for each.
        for path, target in ((ods_path, "ods"), (lo_xlsx_path, "xlsx:Calc MS Excel 2007 XML")):
            if os.path.exists(path):
                continue
            tmp = os.path.join(OUT, "lo")
            os.makedirs(tmp, exist_ok=True)
            source = os.path.join(tmp, "source.ods" if target.startswith("xlsx") else "source.xlsx")
            shutil.copyfile(ods_path if target.startswith("xlsx") else xlsx_path, source)
            subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{tmp}/profile",
                            "--convert-to", target, "--outdir", tmp, source], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.replace(os.path.join(tmp, "source." + target.split(":")[0]), path)
    print(csv_path, xlsx_path, lo_xlsx_path, ods_path)


if __name__ == "__main__":
    main()
