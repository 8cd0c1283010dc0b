#!/usr/bin/env bash
# Sets up, builds and passes all tests: the sources checked against .clang-format, the suite, the
# suite again in a far-off time zone, the Debian package (built, checked by lintian and
# hardening-check, installed, its command line run, removed), the suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows programs cross-built with MinGW-w64, signed with a
# throwaway certificate, and their tests, installer and command line under Wine
# (scripts/windows.sh --test), and a short smoke run of every fuzz target.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs=$(nproc)
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
# Runs ctest and keeps its closing count for the summary at the end.
run_ctest() {
  ctest "$@" | tee -a "$summary"
  return "${PIPESTATUS[0]}"
}

echo "== formatting (.clang-format)" >&2
source scripts/packages.sh
install_missing_packages clang-format git
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror

echo "== build" >&2
scripts/setup.sh build -DVELLOR_WERROR=ON -DVELLOR_BUILD_APP=ON
echo "== tests" >&2
run_ctest --test-dir build --output-on-failure -j "$jobs"
echo "== tests in time zone Pacific/Chatham" >&2
TZ=Pacific/Chatham run_ctest --test-dir build --output-on-failure -j "$jobs" -R 'Xlsx|Ods|Workbook|Cli|Handler'

echo "== Debian package: build, lintian, hardening-check, install, run, remove" >&2
# The installed command line must write the very briefing the built one writes; removing the
# package must leave nothing of it in /usr/bin.
as_root=()
if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi
package=$(scripts/package.sh build)
package_check=$(mktemp -d)
remove_package() {
  if dpkg-query -W -f='${Status}' vellor-briefing 2>/dev/null | grep -q 'install ok installed'; then
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get remove --purge -y -qq vellor-briefing >&2
  fi
}
trap 'remove_package; rm -rf "$package_check" "$summary"' EXIT
# Debian's own checks: lintian holds the package to Debian's policy (an error or a warning fails),
# and hardening-check finds the hardening in both programs as the package holds them (control-flow
# protection aside: Debian 12's C start files lack it, so the linker leaves it out).
install_missing_packages lintian devscripts
lintian --fail-on error,warning "$package" >&2
dpkg-deb -x "$package" "$package_check/contents"
hardening-check --nocfprotection "$package_check"/contents/usr/bin/vellor-briefing{,-cli} >&2
remove_package  # an earlier install of the same version would not be replaced
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq "$package" >&2
for cli in built installed; do
  mkdir -p "$package_check/$cli"
  cp tests/fixtures/xlsx/xlsxwriter_briefing_14_columns.xlsx "$package_check/$cli/week 12.xlsx"
done
build/vellor-briefing-cli "$package_check/built/week 12.xlsx" >"$package_check/built.out"
/usr/bin/vellor-briefing-cli "$package_check/installed/week 12.xlsx" >"$package_check/installed.out"
cmp "$package_check/built/briefing_week 12.txt" "$package_check/installed/briefing_week 12.txt"
cmp "$package_check/built.out" "$package_check/installed.out"
[[ "$(/usr/bin/vellor-briefing-cli --version)" == "$(build/vellor-briefing-cli --version)" ]]
[[ -x /usr/bin/vellor-briefing ]]
remove_package
left=$(dpkg-deb --contents "$package" | awk '{ print substr($6, 2) }' | grep '^/usr/bin/.' | while read -r file; do
  if [[ -e "$file" ]]; then echo "$file"; fi
done)
if [[ -n "$left" ]]; then echo "left in /usr/bin after removing the package: $left" >&2; exit 1; fi
echo "package: installed, ran and removed $(basename "$package")" >&2

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer" >&2
# Warnings are held to -Werror in the plain build; GCC 12 adds false maybe-uninitialized warnings
# under the sanitizers. This build also holds the fault sweep (tests/fault): every allocation and
# every file call of a run made to fail in turn, each failure checked for leaks.
scripts/setup.sh build-asan -DVELLOR_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOR_WERROR=OFF \
  -DVELLOR_FAULT_INJECTION=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== Windows programs with MinGW-w64, tested under Wine" >&2
scripts/windows.sh --test

if [[ -x fuzz/run.sh ]]; then
  echo "== fuzz smoke" >&2
  fuzz/run.sh "${VELLOR_FUZZ_SMOKE_SECONDS:-20}"
fi
passed=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$summary" | awk '{ total += $1 } END { print total + 0 }')
echo "== all tests passed (suite, time zone, Debian package, sanitizers, Windows under Wine, fuzz smoke)" >&2
echo "tests: ${passed} passed, 0 failed"
