#!/usr/bin/env bash
# Runs `CLI --sheets FILE` over every .xlsx/.xlsm/.ods file below DIR and sums up, per first-level
# folder of DIR (one folder per source of the files), how many were read and how many refused,
# with the refusals grouped by their message. File-specific parts of a message (quoted names,
# paths, cell references, numbers) are replaced by placeholders so that like errors land in one
# group. A run that takes longer than 60 s, or exits with anything but 0 or 2, gets a group of
# its own.
#
# Usage: bench/real_world.sh DIR [CLI]        (CLI defaults to build/vellor-briefing-cli)
#   REAL_WORLD_LIST=FILE  also write one line per file: status<TAB>category<TAB>path
#                         (status: ok, refused, timeout or crash; path relative to DIR)
#   REAL_WORLD_OUT=DIR    also keep each file's --sheets output as DIR/<path>.out (and the
#                         error text as DIR/<path>.err), plus DIR/SHA256SUMS of the outputs,
#                         so that the runs of two binaries can be compared byte for byte
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(($# >= 1 && $# <= 2)) || { echo "usage: $0 DIR [CLI]" >&2; exit 64; }
dir="$(cd "$1" && pwd)" || exit 64
cli="$(realpath "${2:-$root/build/vellor-briefing-cli}")" || exit 64
[[ -x $cli ]] || { echo "not executable: $cli" >&2; exit 64; }
list="${REAL_WORLD_LIST:-}"
out="${REAL_WORLD_OUT:-}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Turns an error message into its category.
category() {
  sed -E -e 's/^error: //' \
    -e "s/'[^']*'/'<name>'/g" -e 's/"[^"]*"/"<name>"/g' \
    -e 's#[[:alnum:]_.-]*(/[[:alnum:]_.-]+)+#<path>#g' \
    -e 's/\<[A-Z]{1,3}[0-9]+\>/<cell>/g' -e 's/[0-9]+/<n>/g' <<<"$1"
}

# One line per file into $work/results: source, status, category, path relative to DIR.
while IFS= read -r -d '' file; do
  rel="${file#"$dir"/}"
  source="${rel%%/*}"
  [[ $source == "$rel" ]] && source=.
  timeout 60 "$cli" --sheets "$file" >"$work/stdout" 2>"$work/stderr"
  rc=$?
  message="$(head -n 1 "$work/stderr")"
  message="${message//"$file"/<file>}"
  case $rc in
    0) status=ok category=- ;;
    2) status=refused category="$(category "${message:-(no message)}")" ;;
    124) status=timeout category="timeout after 60 s" ;;
    *) status=crash category="exit $rc" ;;
  esac
  ((rc == 0)) && ! grep -q '^== ' "$work/stdout" && category="no sheets"
  printf '%s\t%s\t%s\t%s\n' "$source" "$status" "$category" "$rel" >>"$work/results"
  if [[ -n $out ]]; then
    mkdir -p "$out/$(dirname "$rel")"
    cp "$work/stdout" "$out/$rel.out"
    if [[ -s $work/stderr ]]; then cp "$work/stderr" "$out/$rel.err"; else rm -f "$out/$rel.err"; fi
  fi
done < <(find "$dir" -type f \( -iname '*.xlsx' -o -iname '*.xlsm' -o -iname '*.ods' \) -print0 |
  LC_ALL=C sort -z)

[[ -s $work/results ]] || { echo "no .xlsx, .xlsm or .ods files below $dir"; exit 0; }
[[ -n $list ]] && cut -f2- "$work/results" >"$list"
[[ -n $out ]] && (cd "$out" && find . -name '*.out' -print0 | LC_ALL=C sort -z |
  xargs -0 sha256sum >SHA256SUMS)

# The summary: per source the counts, then its failures by category, most frequent first.
summary() {  # results-file title
  awk -F'\t' -v title="$2" '
    { n++; count[$2]++ } $3 == "no sheets" { empty++ }
    END {
      printf "%s: %d files, %d read (%d without any sheet), %d refused, %d timeout, %d crash\n",
        title, n, count["ok"], empty, count["refused"], count["timeout"], count["crash"]
    }' "$1"
  awk -F'\t' '$2 != "ok" { print $2 ": " $3 }' "$1" | sort | uniq -c | sort -k1,1nr -k2 |
    awk '{ n = $1; sub(/^ *[0-9]+ /, ""); printf "  %5d  %s\n", n, $0 }'
}
cut -f1 "$work/results" | uniq | while IFS= read -r source; do
  awk -F'\t' -v s="$source" '$1 == s' "$work/results" >"$work/one"
  summary "$work/one" "$source"
done
echo
summary "$work/results" "all sources"
