#!/usr/bin/env bash
# The command line under an address-space limit (ulimit -v) at steps from 64 MiB to 2 GiB, over
# the 200,000-row benchmark files and the amplifier files: every run must end in its briefing (or
# the wrong-column message) or in a clear error, never in a signal.
# Usage: bench/memory_pressure.sh [INPUT_DIR]   (default bench/out/, where bench/compare.sh keeps
# its files; the amplifier files are made there when missing). Exits 1 when any run died by a signal.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
install_missing_packages python3 python3-xlsxwriter libreoffice-calc-nogui
out="${1:-$root/bench/out}"
build="$root/build-bench"
"$root/scripts/setup.sh" "$build" -DVELLOR_BENCHMARKS=ON -DVELLOR_BUILD_APP=OFF -DVELLOR_BUILD_TESTS=OFF >/dev/null
cli="$build/vellor-briefing-cli"
read -r -a tables < <(/usr/bin/python3 "$root/bench/generate.py" "$out")
read -r -a amplifiers < <(/usr/bin/python3 "$root/bench/amplifiers.py" "$out")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

steps_mib=(64 96 128 192 256 384 512 768 1024 1536 2048)
signals=0
printf '%-34s' "file \\ limit (MiB)"
for step in "${steps_mib[@]}"; do printf '%6s' "$step"; done
echo
for input in "${tables[@]}" "${amplifiers[@]}"; do
  [[ -f $input ]] || continue
  name=$(basename "$input")
  cp "$input" "$work/$name"
  printf '%-34s' "$name"
  for step in "${steps_mib[@]}"; do
    set +e
    (ulimit -v $((step * 1024)) && exec "$cli" "$work/$name") >/dev/null 2>"$work/err"
    code=$?
    set -e
    # B: briefing written (or the wrong-column message), E: a clear error, S: a signal.
    if ((code == 0 || code == 1)); then
      outcome=B
    elif ((code == 2)) && grep -q '^error: ' "$work/err"; then
      outcome=E
    else
      outcome="S$code"
      signals=$((signals + 1))
      sed 's/^/    /' "$work/err" >&2
    fi
    printf '%6s' "$outcome"
    rm -f "$work"/briefing_*.txt
  done
  echo
done
echo "B: briefing written, E: clear error (exit 2), S<code>: died (exit code); runs that died: $signals"
((signals == 0))
