#!/usr/bin/env bash
# Builds the Debian package vellor-briefing_<version>_<architecture>.deb with CPack: both programs
# in /usr/bin, the desktop entry, the icon, the AppStream metadata (checked by appstreamcli), the
# manual pages, the copyright file and the changelog; its dependencies come from dpkg-shlibdeps.
# Prints the package's path. The members' times are those of the last commit (SOURCE_DATE_EPOCH,
# unless it is set already), so two builds of one commit give the same package.
# Usage: scripts/package.sh [BUILD_DIR]   (default build-package, configured without the tests; an
#                                           existing build folder is used as it is configured)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

packages=(
  cmake ninja-build g++ pkg-config dpkg-dev
  qt6-base-dev qt6-translations-l10n libzip-dev libisal-dev libutf8proc-dev zlib1g-dev libmimalloc-dev
  appstream desktop-file-utils git
)
source scripts/packages.sh
install_missing_packages "${packages[@]}"

if [[ -z "${SOURCE_DATE_EPOCH:-}" ]] && git rev-parse --git-dir >/dev/null 2>&1; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
  export SOURCE_DATE_EPOCH
fi

build_dir=${1:-build-package}
if [[ ! -f "$build_dir/CMakeCache.txt" ]]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVELLOR_BUILD_APP=ON -DVELLOR_BUILD_TESTS=OFF \
    >/dev/null
fi
build_dir=$(cd "$build_dir" && pwd)
cmake --build "$build_dir" --target vellor-briefing vellor-briefing-cli vellor_package_docs >&2

# The metadata and the desktop entry must be valid as the software centres read them.
appstreamcli validate --no-net --pedantic "$build_dir/nl.vellor.briefing.metainfo.xml" >&2
desktop-file-validate packaging/vellor-briefing.desktop >&2

# CPack gives the three members of the package's ar archive the modes of the files it writes, which
# follow the umask: under 022, as Debian's own packages have them, whatever the caller's umask.
(umask 022 && cd "$build_dir" && cpack --config CPackConfig.cmake >&2)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
package="$build_dir/vellor-briefing_${version}_$(dpkg --print-architecture).deb"
[[ -f "$package" ]] || { echo "package: $package was not made" >&2; exit 1; }
# What the package holds and needs, for the log.
dpkg-deb --field "$package" Package Version Depends >&2
echo "$package"
