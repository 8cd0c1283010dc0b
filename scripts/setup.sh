#!/usr/bin/env bash
# Installs the Debian packages the build needs (only when one is missing), then configures and
# builds. Usage: scripts/setup.sh [BUILD_DIR] [extra cmake options...]
# The programs need the first packages only; the tests, the benchmarks and the fuzz targets bring
# their own (GoogleTest and desktop-file-validate, Qt's private headers for the window's tests,
# Google Benchmark, expat as the XML reader's reference, clang).
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${1:-build}
shift || true

# The value an option will have in the build folder: the last one given here, else the one kept in
# its cache, else the default.
option_value() {  # NAME DEFAULT OPTION...
  local name="$1" value="$2" option
  shift 2
  if [[ -f "$build_dir/CMakeCache.txt" ]]; then
    local kept
    kept=$(sed -n "s/^$name:[A-Z]*=//p" "$build_dir/CMakeCache.txt")
    if [[ -n "$kept" ]]; then value="$kept"; fi
  fi
  for option in "$@"; do
    case "$option" in
      -D"$name"=* | -D"$name":*=*) value="${option#*=}" ;;
    esac
  done
  case "${value^^}" in
    ON | YES | TRUE | Y | 1) echo 1 ;;
    *) echo 0 ;;
  esac
}
tests=$(option_value VELLOR_BUILD_TESTS ON "$@")
app=$(option_value VELLOR_BUILD_APP ON "$@")
benchmarks=$(option_value VELLOR_BENCHMARKS OFF "$@")
fuzz=$(option_value VELLOR_FUZZ OFF "$@")

packages=(
  cmake ninja-build g++ pkg-config
  qt6-base-dev qt6-translations-l10n libzip-dev libisal-dev libutf8proc-dev zlib1g-dev libmimalloc-dev fonts-dejavu-core
)
if ((tests || benchmarks || fuzz)); then packages+=(libexpat1-dev); fi
if ((tests)); then packages+=(libgtest-dev libgmock-dev desktop-file-utils); fi
# The window's tests switch on Qt's platform accessibility to catch what the page tells a screen
# reader; only Qt's private interface can.
if ((tests && app)); then packages+=(qt6-base-private-dev); fi
if ((benchmarks)); then packages+=(libbenchmark-dev); fi
if ((fuzz)); then packages+=(clang libclang-rt-14-dev python3); fi
source scripts/packages.sh
install_missing_packages "${packages[@]}"

cmake -S . -B "$build_dir" -G Ninja "$@" >/dev/null
cmake --build "$build_dir"
