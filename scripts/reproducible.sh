#!/usr/bin/env bash
# Shows that one commit gives the same bytes wherever and whenever it is built: the last commit,
# taken out twice into folders of different names and lengths, is built twice, the second build
# a while after the first, with another umask and time zone. Each build makes the Linux programs
# and the Debian package (scripts/package.sh) and the Windows programs, their licence notices,
# the installer and the MSI package (cross-built with the dependencies of build-windows/deps, which
# scripts/windows.sh makes). Then sha256sum of every product of both builds.
# SOURCE_DATE_EPOCH is the last commit's time, as scripts/package.sh takes it.
# Exits 1 when the programs, the Debian package or the notices differ; the installers are
# reported as they come out (makensis and wixl write the time of the build into them).
# Usage: scripts/reproducible.sh [--linux] [SECONDS_BETWEEN_THE_BUILDS]   (default 60)
#   --linux: the Linux programs and the Debian package only (half the time: no cross-build)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
windows=1
if [[ "${1:-}" == --linux ]]; then
  windows=0
  shift
fi
pause=${1:-60}
deps="$root/build-windows/deps"
if ((windows)) && [[ ! -f "$deps/packages" ]]; then
  echo "reproducible: no $deps/packages; run scripts/windows.sh first" >&2
  exit 1
fi

source scripts/packages.sh
install_missing_packages git coreutils
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
commit=$(git rev-parse --short HEAD)
work=$(mktemp -d "${TMPDIR:-/tmp}/vellor-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

build() {  # FOLDER UMASK TIME_ZONE
  local source="$1" version
  mkdir -p "$source"
  git archive HEAD | tar -x -C "$source"
  (
    umask "$2"
    export TZ="$3"
    cd "$source"
    echo "reproducible: building $commit in $source (umask $2, TZ=$3, $(date -u +%H:%M:%S) UTC)" >&2
    nice scripts/package.sh build-linux >/dev/null 2>"$source.log" || { tail -n 40 "$source.log" >&2; exit 1; }
    ((windows)) || exit 0
    cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" \
      -DVELLOR_WINDOWS_DEPS="$deps" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
      -DVELLOR_BUILD_TESTS=OFF >>"$source.log" 2>&1 || { tail -n 40 "$source.log" >&2; exit 1; }
    nice cmake --build build-windows --target vellor-briefing vellor-briefing-cli notices installer msi \
      >>"$source.log" 2>&1 || { tail -n 40 "$source.log" >&2; exit 1; }
  )
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$source/build-linux/CMakeCache.txt")
  products=(
    "build-linux/vellor-briefing" "build-linux/vellor-briefing-cli"
    "build-linux/vellor-briefing_${version}_$(dpkg --print-architecture).deb"
  )
  if ((windows)); then
    products+=(
      "build-windows/vellor-briefing.exe" "build-windows/vellor-briefing-cli.exe"
      "build-windows/THIRD-PARTY-NOTICES.txt"
      "build-windows/VellorBriefing-Setup-$version.exe" "build-windows/VellorBriefing-$version.msi"
    )
  fi
}

first="$work/a/vellor"
second="$work/second-build-somewhat-later/vellor-briefing"
build "$first" 022 UTC
echo "reproducible: waiting ${pause} s before the second build" >&2
sleep "$pause"
build "$second" 002 Pacific/Chatham

status=0
printf '%-52s %-16s %-16s %s\n' "product" "first build" "second build" ""
for product in "${products[@]}"; do
  one=$(sha256sum "$first/$product" | cut -c1-64)
  two=$(sha256sum "$second/$product" | cut -c1-64)
  verdict="identical"
  if [[ "$one" != "$two" ]]; then
    verdict="DIFFERENT"
    case "$product" in *.msi | *Setup-*.exe) ;; *) status=1 ;; esac
  fi
  printf '%-52s %-16s %-16s %s\n' "$product" "${one:0:16}" "${two:0:16}" "$verdict"
done
echo "commit $commit, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"
echo "full sha256 of the first build:"
(cd "$first" && sha256sum "${products[@]}")
exit "$status"
