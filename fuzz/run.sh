#!/usr/bin/env bash
# Builds every libFuzzer target with clang and runs each for SECONDS (default 20).
# Seeds: fuzz/seeds/ and the committed workbook fixtures; the growing corpus stays in
# fuzz/corpus-work/ (not committed). Exits non-zero when a target finds something.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds=${1:-20}
build="$root/build-fuzz"
cd "$root"

scripts/setup.sh "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELLOR_FUZZ=ON -DVELLOR_BUILD_APP=OFF -DVELLOR_BUILD_TESTS=OFF >/dev/null

work="$root/fuzz/corpus-work"
mkdir -p "$work"
/usr/bin/python3 "$root/fuzz/make_seeds.py" "$root/tests/fixtures" "$root/fuzz/seeds" "$work/seeds"

run_target() {  # target seed-folders...
  local target=$1
  shift
  mkdir -p "$work/$target"
  echo "fuzz: $target for ${seconds}s" >&2
  (cd "$work" && "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=3072 \
    -print_final_stats=1 "$work/$target" "$@" 2>"$work/$target.log") || {
    tail -50 "$work/$target.log" >&2
    return 1
  }
  grep -E '^stat::number_of_executed_units' "$work/$target.log" | sed "s/^/  $target /" >&2 || true
}

# libFuzzer runs on one processor: the targets run side by side, as many at once as there are
# processors, each for its full SECONDS.
parallel=$(nproc)
running=0
status=0
start_target() {  # target seed-folders...
  run_target "$@" &
  running=$((running + 1))
  if ((running >= parallel)); then
    wait -n || status=1
    running=$((running - 1))
  fi
}

start_target fuzz_delimited "$root/fuzz/seeds/delimited"
start_target fuzz_decode_bytes "$work/seeds/packages"
start_target fuzz_package_members "$work/seeds/members"
start_target fuzz_briefing_run "$work/seeds/run"
start_target fuzz_sheet "$root/fuzz/seeds/sheet"
start_target fuzz_xml_reader -dict="$root/fuzz/xml.dict" "$work/seeds/xml"
while ((running > 0)); do
  wait -n || status=1
  running=$((running - 1))
done
exit "$status"
