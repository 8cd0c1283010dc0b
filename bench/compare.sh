#!/usr/bin/env bash
# Side-by-side timing of whole runs: the command-line run against common tools on the same files.
# Usage: bench/compare.sh [csv|xlsx|ods ...]   (default: all three)
# Needs: python3 csv (baseline), unzip, xlsx2csv, ssconvert (gnumeric), LibreOffice for the ods
# input (made once and cached in bench/out/), /usr/bin/time.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/bench/out"
cli="$root/build/vellor-briefing-cli"
runs=${VELLOR_BENCH_RUNS:-3}
formats=("$@")
((${#formats[@]})) || formats=(csv xlsx ods)

"$root/scripts/setup.sh" "$root/build" >/dev/null
read -r csv_file xlsx_file ods_file < <(/usr/bin/python3 "$root/bench/generate.py" "$out")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Prints "seconds peak-KiB" of the best of $runs runs of the command.
measure() {
  local best_time="" best_mem=""
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" || {
      cat "$work/stderr" >&2
      return 1
    }
    read -r t m <"$work/time"
    if [[ -z $best_time ]] || awk "BEGIN{exit !($t < $best_time)}"; then best_time=$t; best_mem=$m; fi
  done
  echo "$best_time $best_mem"
}

report() {  # name seconds kib
  printf '  %-34s %8.2f s %8.0f MiB\n' "$1" "$2" "$(awk "BEGIN{print $3/1024}")"
}

ratio() { awk "BEGIN{printf \"%.2f\", $1/$2}"; }

for format in "${formats[@]}"; do
  case $format in
    csv)
      cp "$csv_file" "$work/table.csv"
      echo "csv: $(du -h "$csv_file" | cut -f1) ($(basename "$csv_file"))"
      read -r ct cm < <(measure "$cli" "$work/table.csv")
      read -r pt pm < <(measure /usr/bin/python3 -c '
import csv, sys
with open(sys.argv[1], newline="", encoding="utf-8") as f, open(sys.argv[2], "w", encoding="utf-8") as o:
    w = csv.writer(o, delimiter="\t", lineterminator="\n")
    for row in csv.reader(f):
        w.writerow(row)' "$work/table.csv" "$work/python.tsv")
      report "vellor-briefing-cli" "$ct" "$cm"
      report "python3 csv -> tsv (baseline)" "$pt" "$pm"
      echo "  ratio cli/baseline: $(ratio "$ct" "$pt")"
      ;;
    xlsx)
      cp "$xlsx_file" "$work/table.xlsx"
      echo "xlsx: $(du -h "$xlsx_file" | cut -f1) ($(basename "$xlsx_file"))"
      read -r ct cm < <(measure "$cli" "$work/table.xlsx")
      read -r ut um < <(measure sh -c 'unzip -p "$1" > /dev/null' sh "$work/table.xlsx")
      read -r xt xm < <(runs=1 measure xlsx2csv "$work/table.xlsx" "$work/xlsx2csv.csv")
      report "vellor-briefing-cli" "$ct" "$cm"
      report "unzip -p (inflate floor)" "$ut" "$um"
      report "xlsx2csv" "$xt" "$xm"
      echo "  ratio cli/inflate floor: $(ratio "$ct" "$ut")   xlsx2csv/cli: $(ratio "$xt" "$ct")"
      ;;
    ods)
      [[ -f $ods_file ]] || { echo "ods: no input (LibreOffice missing?)"; continue; }
      cp "$ods_file" "$work/table.ods"
      echo "ods: $(du -h "$ods_file" | cut -f1) ($(basename "$ods_file"))"
      read -r ct cm < <(measure "$cli" "$work/table.ods")
      read -r ut um < <(measure sh -c 'unzip -p "$1" content.xml > /dev/null' sh "$work/table.ods")
      read -r st sm < <(runs=1 measure ssconvert "$work/table.ods" "$work/ssconvert.csv")
      report "vellor-briefing-cli" "$ct" "$cm"
      report "unzip -p content.xml (inflate floor)" "$ut" "$um"
      report "ssconvert" "$st" "$sm"
      echo "  ratio cli/inflate floor: $(ratio "$ct" "$ut")   ssconvert/cli: $(ratio "$st" "$ct")"
      ;;
    *) echo "unknown format $format" >&2; exit 64 ;;
  esac
done
