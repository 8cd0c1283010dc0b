#!/usr/bin/env bash
# How much of the code that reads outside input the fuzz targets reach: every target built with
# clang's source-based coverage (-fprofile-instr-generate -fcoverage-mapping), run over its seed
# corpus and then for a fixed run of RUNS inputs from a fixed random seed, the profiles merged, and
# the line coverage reported per folder of src/ (and per file with --files). The seeds are those of
# fuzz/run.sh and the workbook packages the test suite builds (the suite of the build folder
# "build", run once with VELLOR_FUZZ_SEEDS). Not part of the test command: a run takes minutes.
# Usage: fuzz/coverage.sh [--files] [RUNS]   (default 20000 inputs per target)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
files=0
if [[ "${1:-}" == --files ]]; then
  files=1
  shift
fi
runs=${1:-20000}
build="$root/build-fuzz-coverage"
cd "$root"

source scripts/packages.sh
install_missing_packages llvm python3
coverage_flags="-fprofile-instr-generate -fcoverage-mapping"
scripts/setup.sh "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELLOR_FUZZ=ON -DVELLOR_BUILD_APP=OFF -DVELLOR_BUILD_TESTS=OFF -DCMAKE_CXX_FLAGS="$coverage_flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null

work="$build/coverage"
rm -rf "$work"
mkdir -p "$work/profiles" "$work/seeds" "$work/test-packages"
scripts/setup.sh build >/dev/null
VELLOR_FUZZ_SEEDS="$work/test-packages" build/vellor_tests --gtest_brief=1 >"$work/tests.log" 2>&1 ||
  echo "coverage: the test suite failed (log: $work/tests.log); its packages are seeds all the same" >&2
/usr/bin/python3 "$root/fuzz/make_seeds.py" "$root/tests/fixtures" "$root/fuzz/seeds" "$work/seeds" \
  "$work/test-packages"

# Each target: its seeds once (-runs=0 executes the corpus and stops), then the fixed run, which
# writes the inputs it adds to a corpus of its own so that the committed seeds stay as they are.
targets=()
run_target() {  # TARGET SEED-FOLDER... [-dict=...]
  local target="$1"
  shift
  targets+=("$target")
  mkdir -p "$work/$target"
  echo "coverage: $target" >&2
  (cd "$work" && LLVM_PROFILE_FILE="$work/profiles/$target-seeds.profraw" "$build/fuzz/$target" -runs=0 \
    -rss_limit_mb=3072 -timeout=60 "$@" >"$work/$target-seeds.log" 2>&1) ||
    { tail -n 30 "$work/$target-seeds.log" >&2; return 1; }
  (cd "$work" && LLVM_PROFILE_FILE="$work/profiles/$target-run.profraw" "$build/fuzz/$target" -runs="$runs" \
    -seed=1 -rss_limit_mb=3072 -timeout=60 "$work/$target" "$@" >"$work/$target-run.log" 2>&1) ||
    { tail -n 30 "$work/$target-run.log" >&2; return 1; }
}
while read -r target seeds; do
  # shellcheck disable=SC2086 # the seed folders are words of their own
  run_target "$target" $seeds
done <<EOF
fuzz_delimited $root/fuzz/seeds/delimited
fuzz_decode_bytes $work/seeds/packages
fuzz_package_members $work/seeds/members
fuzz_briefing_run $work/seeds/run
fuzz_sheet $root/fuzz/seeds/sheet
fuzz_xml_reader $work/seeds/xml -dict=$root/fuzz/xml.dict
EOF

llvm-profdata merge -sparse "$work"/profiles/*.profraw -o "$work/fuzz.profdata"
objects=()
for target in "${targets[@]}"; do objects+=(-object "$build/fuzz/$target"); done
llvm-cov export -summary-only -instr-profile="$work/fuzz.profdata" "${objects[@]}" >"$work/summary.json"

# Lines covered per folder of src/, from the summary of every file.
/usr/bin/python3 - "$work/summary.json" "$files" <<'PYTHON'
import collections, json, re, sys

summary, per_file = sys.argv[1], sys.argv[2] == "1"


def source_name(name):
    """The file's path from the source folder: headers are included through the build's include
    roots (include/vellor_<layer>/...), and the compiler writes paths relative to the mapped
    source and build folders."""
    match = re.search(r"/include/vellor_[a-z0-9_]+/(.*)$", name)
    if match:
        return "src/" + match.group(1)
    match = re.search(r"(?:^|/)(src/.*)$", name)
    return match.group(1) if match else None


files = {}
for data in json.load(open(summary))["data"]:
    for entry in data["files"]:
        name = source_name(entry["filename"])
        if name is None:
            continue
        lines = entry["summary"]["lines"]
        # A file reached under two spellings keeps the one that counts more lines.
        if name not in files or lines["count"] > files[name][1]:
            files[name] = (lines["covered"], lines["count"])
folders = collections.defaultdict(lambda: [0, 0])
for name, (covered, count) in files.items():
    parts = name.split("/")
    # src/core/xml/impl/x.h counts for src/core/xml, src/spreadsheet/decoder/impl/x.cpp for
    # src/spreadsheet/decoder, a file straight in src/core or src/spreadsheet for that folder.
    folder = "/".join(parts[:3]) if len(parts) > 3 else "/".join(parts[:2])
    folders[folder][0] += covered
    folders[folder][1] += count


def percent(covered, count):
    return 100.0 * covered / count if count else 100.0


if per_file:
    for name in sorted(files):
        covered, count = files[name]
        print(f"{name:64} {covered:6} / {count:6}  {percent(covered, count):5.1f} %")
    print()
print(f"{'folder':32} {'lines covered':>16}  line coverage")
for folder in sorted(folders):
    covered, count = folders[folder]
    print(f"{folder:32} {covered:7} / {count:6}  {percent(covered, count):5.1f} %")
PYTHON
