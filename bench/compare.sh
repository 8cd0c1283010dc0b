#!/usr/bin/env bash
# Side-by-side timing of whole runs: the command-line run against the inflate floor and common
# tools on the same files, and the XML reader alone against expat alone on the inflated parts.
# Usage: bench/compare.sh [csv|xlsx|ods|xml|amplifiers ...]   (default: all five)
# Each figure (wall time, user time, peak memory) is the median of VELLOR_BENCH_RUNS (default 5)
# runs; the runs of the commands that are compared are interleaved, so a busy moment of the machine
# falls on all of them alike. User time above wall time is work done on more than one core at once.
# Needs (installed when missing): python3 with xlsxwriter, unzip, ISA-L's igzip, xlsx2csv, ssconvert
# (gnumeric), LibreOffice for the ods and the LibreOffice xlsx (made once and cached in bench/out/),
# /usr/bin/time; for csv, Node.js with Polars (nodejs-polars) and DuckDB (@duckdb/node-api) from npm,
# installed once into bench/out/node/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
install_missing_packages python3 python3-xlsxwriter unzip isal xlsx2csv gnumeric libreoffice-calc-nogui time nodejs
# Debian's Node.js comes without npm; other builds of it bring their own.
command -v npm >/dev/null || install_missing_packages npm
out="$root/bench/out"
build="$root/build-bench"
runs=${VELLOR_BENCH_RUNS:-5}
formats=("$@")
((${#formats[@]})) || formats=(csv xlsx ods xml amplifiers)

"$root/scripts/setup.sh" "$build" -DVELLOR_BENCHMARKS=ON -DVELLOR_BUILD_APP=OFF -DVELLOR_BUILD_TESTS=OFF >/dev/null
cli="$build/vellor-briefing-cli"
read -r csv_file xlsx_file lo_xlsx_file ods_file < <(/usr/bin/python3 "$root/bench/generate.py" "$out")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs each command (given as strings for eval) $runs times, interleaved, and prints per command
# "median-wall-seconds median-peak-KiB median-user-seconds" on its own line. User time beside wall
# time shows how much of a run's work went on at once on more than one core.
measure() {
  local i c
  for ((i = 0; i < runs; i++)); do
    for ((c = 1; c <= $#; c++)); do
      /usr/bin/time -f "%e %M %U" -a -o "$work/times.$c" sh -c "${!c}" >/dev/null 2>"$work/stderr" || {
        cat "$work/stderr" >&2
        return 1
      }
    done
  done
  for ((c = 1; c <= $#; c++)); do
    sort -n "$work/times.$c" | awk '{ t[NR] = $1 } END { printf "%s ", t[int((NR + 1) / 2)] }'
    sort -n -k2 "$work/times.$c" | awk '{ m[NR] = $2 } END { printf "%s ", m[int((NR + 1) / 2)] }'
    sort -n -k3 "$work/times.$c" | awk '{ u[NR] = $3 } END { print u[int((NR + 1) / 2)] }'
    rm -f "$work/times.$c"
  done
}

report() {  # name wall-seconds kib user-seconds
  printf '  %-38s %8.2f s wall %8.2f s user %8.0f MiB\n' "$1" "$2" "$4" "$(awk "BEGIN{print $3/1024}")"
}

ratio() { awk "BEGIN{printf \"%.2f\", $1/$2}"; }

# A second inflate floor: the member's deflate stream as a gzip file, for ISA-L's igzip -d.
member_as_gzip() {  # zip member gzip
  /usr/bin/python3 - "$@" <<'PY'
import struct, sys, zipfile, zlib
archive, member, target = sys.argv[1:]
with zipfile.ZipFile(archive) as z, open(archive, "rb") as f:
    info = z.getinfo(member)
    f.seek(info.header_offset)
    header = f.read(30)
    name_length, extra_length = struct.unpack("<HH", header[26:30])
    f.seek(info.header_offset + 30 + name_length + extra_length)
    raw = f.read(info.compress_size)
with open(target, "wb") as out:
    out.write(b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff" + raw)
    out.write(struct.pack("<II", info.CRC, info.file_size & 0xFFFFFFFF))
PY
}

# Polars and DuckDB for the csv comparison, from npm, once.
node_tools() {
  local node="$out/node"
  if [[ ! -d $node/node_modules/nodejs-polars-linux-x64-gnu || ! -d $node/node_modules/@duckdb/node-api ]]; then
    mkdir -p "$node"
    (cd "$node" && npm install --silent --no-audit --no-fund nodejs-polars@0.25.2 \
      nodejs-polars-linux-x64-gnu@0.25.2 @duckdb/node-api >&2)
  fi
  cat >"$node/polars_to_tsv.js" <<'JS'
const pl = require('nodejs-polars');
const table = pl.readCSV(process.argv[2], { hasHeader: false, inferSchemaLength: 0 });
table.writeCSV(process.argv[3], { separator: '\t', includeHeader: false });
JS
  cat >"$node/duckdb_to_tsv.js" <<'JS'
const { DuckDBInstance } = require('@duckdb/node-api');
(async () => {
  const connection = await (await DuckDBInstance.create(':memory:')).connect();
  const quote = (path) => "'" + path.replace(/'/g, "''") + "'";
  await connection.run(`COPY (SELECT * FROM read_csv(${quote(process.argv[2])}, header = false, all_varchar = true))
    TO ${quote(process.argv[3])} (FORMAT csv, DELIMITER '\t', HEADER false)`);
})();
JS
  echo "$node"
}

xlsx_run() {  # label file
  cp "$2" "$work/table.xlsx"
  echo "xlsx, $1: $(du -h "$2" | cut -f1) ($(basename "$2"))"
  member_as_gzip "$work/table.xlsx" xl/worksheets/sheet1.xml "$work/sheet1.xml.gz"
  { read -r ct cm cu; read -r ut um uu; read -r it im iu; } < <(measure "'$cli' '$work/table.xlsx'" \
    "unzip -p '$work/table.xlsx' > /dev/null" "igzip -d -c '$work/sheet1.xml.gz' > /dev/null")
  { read -r xt xm xu; } < <(runs=1 measure "xlsx2csv '$work/table.xlsx' '$work/xlsx2csv.csv'")
  report "vellor-briefing-cli" "$ct" "$cm" "$cu"
  report "unzip -p (inflate floor)" "$ut" "$um" "$uu"
  report "igzip -d, sheet part (ISA-L floor)" "$it" "$im" "$iu"
  report "xlsx2csv (one run)" "$xt" "$xm" "$xu"
  echo "  ratio cli/inflate floor: $(ratio "$ct" "$ut")   cli/ISA-L floor: $(ratio "$ct" "$it")   xlsx2csv/cli: $(ratio "$xt" "$ct")"
}

for format in "${formats[@]}"; do
  case $format in
    csv)
      cp "$csv_file" "$work/table.csv"
      echo "csv: $(du -h "$csv_file" | cut -f1) ($(basename "$csv_file"))"
      cat >"$work/to_tsv.py" <<'PY'
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f, open(sys.argv[2], "w", encoding="utf-8") as o:
    w = csv.writer(o, delimiter="\t", lineterminator="\n")
    for row in csv.reader(f):
        w.writerow(row)
PY
      node=$(node_tools)
      { read -r ct cm cu; read -r pt pm pu; read -r lt lm lu; read -r dt dm du; } < <(measure "'$cli' '$work/table.csv'" \
        "/usr/bin/python3 '$work/to_tsv.py' '$work/table.csv' '$work/python.tsv'" \
        "node '$node/polars_to_tsv.js' '$work/table.csv' '$work/polars.tsv'" \
        "node '$node/duckdb_to_tsv.js' '$work/table.csv' '$work/duckdb.tsv'")
      report "vellor-briefing-cli" "$ct" "$cm" "$cu"
      report "python3 csv -> tsv (baseline)" "$pt" "$pm" "$pu"
      report "Polars (nodejs-polars) csv -> tsv" "$lt" "$lm" "$lu"
      report "DuckDB (node) COPY csv -> tsv" "$dt" "$dm" "$du"
      echo "  ratio cli/baseline: $(ratio "$ct" "$pt")   cli/Polars: $(ratio "$ct" "$lt")   cli/DuckDB: $(ratio "$ct" "$dt")"
      ;;
    xlsx)
      xlsx_run "XlsxWriter" "$xlsx_file"
      if [[ -f $lo_xlsx_file ]]; then xlsx_run "LibreOffice" "$lo_xlsx_file"; else echo "xlsx, LibreOffice: no input"; fi
      ;;
    ods)
      [[ -f $ods_file ]] || { echo "ods: no input (LibreOffice missing?)"; continue; }
      cp "$ods_file" "$work/table.ods"
      echo "ods: $(du -h "$ods_file" | cut -f1) ($(basename "$ods_file"))"
      member_as_gzip "$work/table.ods" content.xml "$work/content.xml.gz"
      { read -r ct cm cu; read -r ut um uu; read -r it im iu; } < <(measure "'$cli' '$work/table.ods'" \
        "unzip -p '$work/table.ods' content.xml > /dev/null" "igzip -d -c '$work/content.xml.gz' > /dev/null")
      { read -r st sm su; } < <(runs=1 measure "ssconvert '$work/table.ods' '$work/ssconvert.csv'")
      report "vellor-briefing-cli" "$ct" "$cm" "$cu"
      report "unzip -p content.xml (inflate floor)" "$ut" "$um" "$uu"
      report "igzip -d content.xml (ISA-L floor)" "$it" "$im" "$iu"
      report "ssconvert (one run)" "$st" "$sm" "$su"
      echo "  ratio cli/inflate floor: $(ratio "$ct" "$ut")   cli/ISA-L floor: $(ratio "$ct" "$it")   ssconvert/cli: $(ratio "$st" "$ct")"
      ;;
    xml)
      echo "xml: the readers alone, empty handlers, on the inflated parts (MB/s, median of 5)"
      parts=()
      unzip -p "$xlsx_file" xl/worksheets/sheet1.xml >"$work/xlsxwriter-sheet1.xml" && parts+=("$work/xlsxwriter-sheet1.xml")
      unzip -p "$xlsx_file" xl/sharedStrings.xml >"$work/xlsxwriter-sharedStrings.xml" && parts+=("$work/xlsxwriter-sharedStrings.xml")
      if [[ -f $lo_xlsx_file ]]; then
        unzip -p "$lo_xlsx_file" xl/worksheets/sheet1.xml >"$work/libreoffice-sheet1.xml" && parts+=("$work/libreoffice-sheet1.xml")
      fi
      if [[ -f $ods_file ]]; then
        unzip -p "$ods_file" content.xml >"$work/libreoffice-content.xml" && parts+=("$work/libreoffice-content.xml")
      fi
      printf '  %-30s %8s %10s %14s %8s\n' part MB XmlReader "+ namespaces" expat
      "$build/vellor_xml_throughput" "${parts[@]}" | while read -r file size reader stream expat; do
        printf '  %-30s %8.1f %10s %14s %8s\n' "$(basename "$file")" "$(awk "BEGIN{print $size/1e6}")" \
          "$reader" "$stream" "$expat"
      done
      ;;
    amplifiers)
      # Small files that stand for large tables (bench/amplifiers.py): what the model costs for
      # what a table holds. The over-limit file is refused; its run counts all the same.
      echo "amplifiers: --sheets FILE > /dev/null"
      for file in $(/usr/bin/python3 "$root/bench/amplifiers.py" "$out"); do
        { read -r at am au; } < <(measure "'$cli' --sheets '$file' || true")
        report "$(basename "$file") ($(du -h "$file" | cut -f1))" "$at" "$am" "$au"
      done
      ;;
    *) echo "unknown format $format" >&2; exit 64 ;;
  esac
done
