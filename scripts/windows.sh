#!/usr/bin/env bash
# Cross-builds the Windows programs with MinGW-w64 and tries them under Wine:
#   build-windows/vellor-briefing.exe       the Win32 window
#   build-windows/vellor-briefing-cli.exe   the command line
#   build-windows/THIRD-PARTY-NOTICES.txt   the libraries linked into both, with their licence texts
#   build-windows/vellor_tests.exe          the core tests and those of the page state and the
#                                           Win32 window, run under Wine with Xvfb as the display
#   build-windows/vellor_hold_file.exe      holds a file open as another program would, for the
#                                           command line's runs over held files under Wine
#   build-windows/VellorBriefing-Setup-<version>.exe   the installer, installed and removed under Wine
#                                           for the current user only and for all users
#   build-windows/VellorBriefing-<version>.msi          the MSI package, for all users, installed over
#                                           an older version and removed with Wine's msiexec
# and takes the screenshots docs/screenshots/windows-1-choose.png, windows-2-chosen.png (three files,
# each checked), windows-3-finished.png, windows-4-failed.png, windows-5-wrong-columns.png,
# windows-6-progress.png, windows-7-folder.png (the link to the briefings' folder) and
# windows-8-briefing-open.png (a briefing that another program holds open).
# libzip, ISA-L, utf8proc and expat have no Windows build in Debian: their Debian source packages are
# cross-built once into build-windows/deps, and kept until one of their versions changes.
# Signing: with VELLOR_SIGN_PFX (a PKCS#12 file with the code-signing certificate and its key) and
# VELLOR_SIGN_PASSWORD_FILE (a file whose first line is its password), osslsigncode signs both
# programs, the uninstaller, the installer and the MSI package (SHA-256), with a timestamp from
# VELLOR_SIGN_TIMESTAMP_URL when that is set; without them the files stay unsigned. The test signs
# with a throwaway certificate of its own, made on the spot, and checks every signature against it.
# Usage: scripts/windows.sh [--test]   (--test: everything but the screenshots)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
screenshots=1
case "${1:-}" in
  --test) screenshots=0 ;;
  "") ;;
  *) echo "usage: scripts/windows.sh [--test]" >&2; exit 64 ;;
esac
out="$root/build-windows"
deps="$out/deps"
toolchain="$root/cmake/mingw-w64-x86_64.cmake"
jobs=$(nproc)
as_root=()
if [[ $(id -u) -ne 0 ]]; then as_root=(sudo); fi
started=$SECONDS
step() { echo "== windows: $* ($((SECONDS - started)) s)" >&2; }

# --- packages -------------------------------------------------------------------------------
packages=(
  cmake ninja-build dpkg-dev
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev googletest yasm
  wine wine64 nsis wixl xvfb xauth osslsigncode openssl
)
if ((screenshots)); then packages+=(x11-utils imagemagick); fi
source scripts/packages.sh
install_missing_packages "${packages[@]}"

# --- dependencies -----------------------------------------------------------------------------
# Adds deb-src entries for the suites the deb entries name, when no source entry exists yet.
ensure_source_entries() {
  local lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  if grep -qsE '^[[:space:]]*deb-src[[:space:]]|^Types:.*deb-src' "${lists[@]}"; then return; fi
  step "adding deb-src entries"
  local file
  for file in "${lists[@]}"; do
    [[ -f "$file" ]] || continue
    case "$file" in
      *.sources)
        # deb822 stanzas: the same stanza once more, as a source entry.
        awk 'BEGIN { RS = ""; ORS = "\n\n" } /(^|\n)Types:[^\n]*deb/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
          "$file" ;;
      *) sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$file" ;;
    esac
  done | "${as_root[@]}" tee /etc/apt/sources.list.d/vellor-deb-src.sources.tmp >/dev/null
  # Lines of the one-line form and deb822 stanzas go to files of their own kind.
  if grep -q '^deb-src ' /etc/apt/sources.list.d/vellor-deb-src.sources.tmp; then
    grep '^deb-src ' /etc/apt/sources.list.d/vellor-deb-src.sources.tmp |
      "${as_root[@]}" tee /etc/apt/sources.list.d/vellor-deb-src.list >/dev/null
  fi
  grep -v '^deb-src ' /etc/apt/sources.list.d/vellor-deb-src.sources.tmp |
    "${as_root[@]}" tee /etc/apt/sources.list.d/vellor-deb-src.sources >/dev/null
  "${as_root[@]}" rm -f /etc/apt/sources.list.d/vellor-deb-src.sources.tmp
  "${as_root[@]}" apt-get update -qq
}

# The source package's versions, newest first.
source_versions() {
  apt-cache showsrc --only-source "$1" 2>/dev/null | sed -n 's/^Version: //p' | sort -rVu
}

# Fetches the newest version of a source package that the mirror still has.
fetch_source() {
  local name="$1" version
  for version in $(source_versions "$name"); do
    if (cd "$deps/src" && apt-get source -qq --only-source "$name=$version") >>"$deps/build/sources.log" 2>&1; then
      echo "$name=$version" >>"$deps/built"
      return
    fi
  done
  cat "$deps/build/sources.log" >&2
  echo "windows: no version of the source package $name could be fetched" >&2
  exit 1
}

# Configures one library's own CMake build for Windows, static only.
configure_dependency() {
  local name="$1" source="$2"
  shift 2
  step "configuring $name"
  cmake -S "$source" -B "$deps/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_PREFIX_PATH="$deps" \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$deps/build/$name.log" 2>&1 ||
    { cat "$deps/build/$name.log" >&2; return 1; }
}

# Builds a configured library and installs it into $deps.
install_dependency() {
  local name="$1"
  step "cross-building $name"
  nice -n 10 cmake --build "$deps/build/$name" --target install -j "$jobs" >>"$deps/build/$name.log" 2>&1 ||
    { tail -n 50 "$deps/build/$name.log" >&2; return 1; }
}

# The static libraries in $deps, one path a line.
static_libraries() {
  if [[ -d "$deps/lib" ]]; then (cd "$deps" && find lib -name '*.a' | sort); fi
}

# Notes where the static libraries that appeared since the given list come from, for the licence
# notices: $deps/packages gets a line "<library> <source package> <version> <copyright file>" for
# each, and the package's copyright file is kept in $deps/share/doc/<source package>.
record_dependency() {  # BEFORE SOURCE-PACKAGE COPYRIGHT-FILE
  local before="$1" package="$2" copyright="$3" version library
  version=$(sed -n "s/^$package=//p" "$deps/built")
  [[ -n "$version" ]] || version=$(dpkg-query -W -f='${Version}' "$package")
  mkdir -p "$deps/share/doc/$package"
  cp "$copyright" "$deps/share/doc/$package/copyright"
  comm -13 <(echo "$before") <(static_libraries) | while read -r library; do
    echo "$library $package $version share/doc/$package/copyright"
  done >>"$deps/packages"
}

# ISA-L builds for MinGW-w64 with its own makefile (its assembly through yasm); only its inflate
# and CRC units, installed as the static library and the headers the code includes.
build_isal() {
  local source="$1"
  step "cross-building isa-l"
  nice -n 10 make -C "$source" -f Makefile.unx arch=mingw units=igzip -j "$jobs" lib >"$deps/build/isa-l.log" 2>&1 ||
    { tail -n 50 "$deps/build/isa-l.log" >&2; return 1; }
  mkdir -p "$deps/lib" "$deps/include/isa-l"
  cp "$source/bin/isa-l.a" "$deps/lib/libisal.a"
  cp "$source/include/igzip_lib.h" "$source/include/crc.h" "$source/include/types.h" "$deps/include/isa-l/"
  # isa-l.h, which its makefile writes, holds the version that the command line's --version shows;
  # it includes every unit's header.
  make -C "$source" -f Makefile.unx isa-l.h >>"$deps/build/isa-l.log" 2>&1
  cp "$source"/include/*.h "$deps/include/isa-l/"
  cp "$source/isa-l.h" "$deps/include/"
}

build_dependencies() {
  ensure_source_entries
  local key
  key="$(for name in libzip libisal utf8proc expat; do echo "$name=$(source_versions "$name" | tr '\n' ' ')"; done)
googletest=$(dpkg-query -W -f='${Version}' googletest)
mingw-g++=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)
contents=libraries, headers, isa-l.h, copyright files"
  if [[ -f "$deps/versions" && "$(cat "$deps/versions")" == "$key" ]]; then
    step "dependencies up to date: $(tr '\n' ' ' <"$deps/built")"
    return
  fi
  rm -rf "$deps"
  mkdir -p "$deps/build" "$deps/src"
  step "fetching the sources of libzip, ISA-L, utf8proc and expat"
  fetch_source libzip
  fetch_source libisal
  fetch_source utf8proc
  fetch_source expat
  source_dir() { find "$deps/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n1; }

  # The four configure steps are mostly serial checks: they run side by side, the builds after.
  configure_dependency expat "$(source_dir expat)/expat" -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF -DEXPAT_SHARED_LIBS=OFF &
  local expat_pid=$!
  configure_dependency utf8proc "$(source_dir utf8proc)" -DUTF8PROC_ENABLE_TESTING=OFF -DUTF8PROC_INSTALL=ON &
  local utf8proc_pid=$!
  configure_dependency libzip "$(source_dir libzip)" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF &
  local libzip_pid=$!
  # Debian's googletest package carries its sources; they build here like the others.
  configure_dependency googletest /usr/src/googletest -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON &
  local googletest_pid=$!
  local pid
  for pid in "$expat_pid" "$utf8proc_pid" "$libzip_pid" "$googletest_pid"; do
    wait "$pid" || exit 1
  done
  # Debian's security patches test "#if XML_DTD == 1", the value its autotools build gives; the
  # CMake build defines the macro without a value.
  sed -i 's/^#define XML_DTD$/#define XML_DTD 1/' "$deps/build/expat/expat_config.h"
  echo "googletest=$(dpkg-query -W -f='${Version}' googletest)" >>"$deps/built"
  local name before
  for name in expat utf8proc libzip googletest; do
    before=$(static_libraries)
    install_dependency "$name"
    if [[ "$name" == googletest ]]; then
      record_dependency "$before" googletest /usr/share/doc/googletest/copyright
    else
      record_dependency "$before" "$name" "$(source_dir "$name")/debian/copyright"
    fi
  done
  before=$(static_libraries)
  build_isal "$(source_dir libisal)"
  record_dependency "$before" libisal "$(source_dir libisal)/debian/copyright"
  rm -rf "$deps/build" "$deps/src"
  echo "$key" >"$deps/versions"
}

mkdir -p "$out"
build_dependencies

# --- Wine, prepared while the programs build -------------------------------------------------------
# Without winemenubuilder the installers' shortcuts stay in the prefix: none reaches this machine's
# own menus.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" LC_ALL=C.UTF-8
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/vellor-wine.XXXXXX")"
export WINEPREFIX
xvfb_pid=""
app_pid=""
cleanup() {
  if [[ -n "$app_pid" ]]; then kill "$app_pid" 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
# The window's tests and the screenshots need a display: a virtual one. Wine's first process
# fixes the display for the prefix, so it is there before Wine starts.
source "$root/scripts/capture.sh"
start_xvfb || { echo "windows: Xvfb did not start" >&2; exit 1; }
# The first start of a prefix takes a while; it runs beside the compiler.
wineboot -i >/dev/null 2>&1 &
wineboot_pid=$!

# --- signing ---------------------------------------------------------------------------------------
sign_pfx="${VELLOR_SIGN_PFX:-}" sign_password_file="${VELLOR_SIGN_PASSWORD_FILE:-}"
sign_timestamp_url="${VELLOR_SIGN_TIMESTAMP_URL:-}" sign_ca=""
if ((!screenshots)); then
  # The test's throwaway certificate: self-signed, for code signing, kept in the build folder while
  # it is valid for another day (a new one signs the programs anew).
  signing="$out/test-signing"
  sign_pfx="$signing/vellor-test.pfx" sign_password_file="$signing/password" sign_timestamp_url=""
  sign_ca="$signing/vellor-test.pem"
  if [[ ! -f "$sign_pfx" ]] || ! openssl x509 -in "$sign_ca" -noout -checkend 86400 >/dev/null 2>&1; then
    step "making a throwaway code-signing certificate"
    rm -rf "$signing"
    mkdir -p "$signing"
    openssl rand -hex 24 >"$sign_password_file"
    openssl req -x509 -newkey rsa:3072 -sha256 -days 30 -nodes -subj "/CN=Vellor throwaway test signing" \
      -addext keyUsage=critical,digitalSignature -addext extendedKeyUsage=codeSigning \
      -keyout "$signing/key.pem" -out "$sign_ca" 2>/dev/null
    openssl pkcs12 -export -inkey "$signing/key.pem" -in "$sign_ca" -passout "file:$sign_password_file" \
      -out "$sign_pfx"
    rm -f "$signing/key.pem"
  fi
elif [[ -n "$sign_pfx" ]]; then
  [[ -f "$sign_pfx" && -f "$sign_password_file" ]] ||
    { echo "windows: VELLOR_SIGN_PFX and VELLOR_SIGN_PASSWORD_FILE must both name files" >&2; exit 64; }
  sign_pfx=$(realpath "$sign_pfx") sign_password_file=$(realpath "$sign_password_file")
fi

# --- the programs --------------------------------------------------------------------------------
step "building the Windows programs$([[ -n "$sign_pfx" ]] && echo ", signed")"
# No debug information and -O2: the programs are small, the build is part of the test command.
cmake -S "$root" -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELLOR_WINDOWS_DEPS="$deps" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DVELLOR_WERROR=ON \
  -DVELLOR_SIGN_PFX="$sign_pfx" -DVELLOR_SIGN_PASSWORD_FILE="$sign_password_file" \
  -DVELLOR_SIGN_TIMESTAMP_URL="$sign_timestamp_url" >"$out/configure.log" 2>&1 ||
  { cat "$out/configure.log" >&2; exit 1; }
nice -n 10 cmake --build "$out" -j "$jobs" --target vellor-briefing vellor-briefing-cli vellor_tests vellor_hold_file \
  notices installer msi \
  >"$out/build.log" 2>&1 || { grep -v '^\[[0-9]*/[0-9]*\] ' "$out/build.log" | tail -n 60 >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
installer="$out/VellorBriefing-Setup-$version.exe"
msi="$out/VellorBriefing-$version.msi"
notices="$out/THIRD-PARTY-NOTICES.txt"

# The notices name every library the programs link, each with its licence texts.
for package in libzip libisal utf8proc libz-mingw-w64-dev mingw-w64-x86-64-dev g++-mingw-w64-x86-64-posix \
  gcc-mingw-w64-x86-64-posix; do
  awk -v p="$package " '/^(- |  )/ && substr($0, 3, length(p)) == p { found = 1 } END { exit !found }' "$notices" || { echo "windows: THIRD-PARTY-NOTICES.txt does not name $package" >&2; exit 1; }
done
grep -q '^/usr/share/common-licenses/GPL-3$' "$notices" ||
  { echo "windows: THIRD-PARTY-NOTICES.txt lacks the GPL-3 text that the compiler runtime's exception refers to" >&2; exit 1; }

# Every signed file passes osslsigncode's check against the test's certificate.
signed_files=("$out/vellor-briefing.exe" "$out/vellor-briefing-cli.exe" "$installer" "$msi")
verify_signature() {
  osslsigncode verify -CAfile "$sign_ca" -in "$1" >"$out/verify.log" 2>&1 ||
    { cat "$out/verify.log" >&2; echo "windows: the signature of $1 does not verify" >&2; exit 1; }
}
if [[ -n "$sign_ca" ]]; then
  step "osslsigncode verify on ${#signed_files[@]} files"
  for file in "${signed_files[@]}"; do verify_signature "$file"; done
fi

# Statically linked: every DLL a program names comes with Windows itself.
for program in vellor-briefing vellor-briefing-cli vellor_tests vellor_hold_file; do
  foreign=$(x86_64-w64-mingw32-objdump -p "$out/$program.exe" | sed -n 's/^\s*DLL Name: //p' |
    grep -viE '^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|oleacc|comdlg32|comctl32|msvcrt)\.dll$' || true)
  if [[ -n "$foreign" ]]; then
    echo "windows: $program.exe needs DLLs that Windows does not have: $foreign" >&2
    exit 1
  fi
done

wait "$wineboot_pid"

# --- tests under Wine ----------------------------------------------------------------------------
fail() { echo "windows: $*" >&2; exit 1; }

step "vellor_tests.exe under Wine"
if ! wine "$out/vellor_tests.exe" --gtest_brief=1 >"$out/vellor_tests.log" 2>&1; then
  tr -d '\r' <"$out/vellor_tests.log" >&2
  fail "vellor_tests.exe failed under Wine (log: $out/vellor_tests.log)"
fi
# The closing count and the tests skipped under Wine, with their reasons.
tr -d '\r' <"$out/vellor_tests.log" | grep -A1 -E ': Skipped$' >&2 || true
tr -d '\r' <"$out/vellor_tests.log" | grep -E '^\[ *(PASSED|SKIPPED) *\]|tests? from .* ran' >&2

# A folder name with a letter outside ASCII (O with diaeresis), as the open dialog would give it.
folder=$'\u00d6verzicht'
step "the command line on C:\\$folder\\week 12.xlsx"
drive_c="$WINEPREFIX/drive_c"
mkdir -p "$drive_c/$folder"
cp tests/fixtures/xlsx/xlsxwriter_briefing_14_columns.xlsx "$drive_c/$folder/week 12.xlsx"
message=$(wine "$out/vellor-briefing-cli.exe" "C:\\$folder\\week 12.xlsx" | tr -d '\r')
[[ "$message" == "Briefingen zijn aangemaakt" ]] || fail "the run said '$message'"
briefing="$drive_c/$folder/briefing_week 12.txt"
[[ -f "$briefing" ]] || fail "no briefing beside the chosen file: $(ls "$drive_c/$folder")"
[[ "$(ls "$drive_c/$folder" | wc -l)" -eq 2 ]] || fail "other files beside the briefing: $(ls "$drive_c/$folder")"
[[ "$(head -n1 "$briefing" | awk -F'\t' '{ print NF }')" -eq 14 ]] || fail "the briefing's first line has no 14 fields"

# The briefing the built command line wrote is the one every installed command line must write.
reference="$briefing"

# --- long paths, shares and files that other programs hold open -----------------------------------
# A path beyond 300 characters, as organisations' synced folders give them.
long_folder='OneDrive - Gemeente Voorbeeld\Afdeling Bedrijfsvoering en Informatievoorziening\Team Planning, Roosters en Inzet van de Buitendienst\Briefingen voor de ploegen, van week tot week bijgehouden\Archief van het lopende kalenderjaar en het jaar ervoor\Eerste helft van het jaar, week 1 tot en met week 26'
long_path="C:\\$long_folder\\week 12.xlsx"
[[ ${#long_path} -gt 300 ]] || fail "the long path has only ${#long_path} characters"
step "the command line on a path of ${#long_path} characters"
long_unix="$drive_c/${long_folder//\\//}"
mkdir -p "$long_unix"
cp tests/fixtures/xlsx/xlsxwriter_briefing_14_columns.xlsx "$long_unix/week 12.xlsx"
message=$(wine "$out/vellor-briefing-cli.exe" "$long_path" | tr -d '\r')
[[ "$message" == "Briefingen zijn aangemaakt" ]] || fail "the run on the long path said '$message'"
cmp "$reference" "$long_unix/briefing_week 12.txt" || fail "the run on the long path wrote another briefing"
[[ "$(ls "$long_unix" | wc -l)" -eq 2 ]] || fail "other files beside the long path's briefing: $(ls "$long_unix")"

# Wine reaches the share \\server\share through the prefix's dosdevices/unc/server/share.
step "the command line on a share: \\\\vellor-server\\briefingen and \\\\?\\UNC\\vellor-server\\briefingen"
share="$drive_c/gedeelde-map"
mkdir -p "$share" "$WINEPREFIX/dosdevices/unc/vellor-server"
ln -s "$share" "$WINEPREFIX/dosdevices/unc/vellor-server/briefingen"
for name in 'week 12' 'week 13'; do
  cp tests/fixtures/xlsx/xlsxwriter_briefing_14_columns.xlsx "$share/$name.xlsx"
done
for file in '\\vellor-server\briefingen\week 12.xlsx' '\\?\UNC\vellor-server\briefingen\week 13.xlsx'; do
  message=$(wine "$out/vellor-briefing-cli.exe" "$file" | tr -d '\r')
  [[ "$message" == "Briefingen zijn aangemaakt" ]] || fail "the run on $file said '$message'"
done
# Each briefing in the share's own folder, beside its file.
for name in 'week 12' 'week 13'; do
  cmp "$reference" "$share/briefing_$name.txt" || fail "no briefing of $name.xlsx in the share's folder"
done
[[ "$(ls "$share" | wc -l)" -eq 4 ]] || fail "other files in the share's folder: $(ls "$share")"

# vellor_hold_file holds a file open from a process of its own until release_file.
hold_signal='C:\vellor-holds-a-file'
hold_file() {  # SHARING WINDOWS_PATH
  rm -f "$drive_c/vellor-holds-a-file"
  wine "$out/vellor_hold_file.exe" "$1" "$2" "$hold_signal" &
  holder_pid=$!
  for _ in $(seq 600); do
    [[ -e "$drive_c/vellor-holds-a-file" ]] && return 0
    kill -0 "$holder_pid" 2>/dev/null || { wait "$holder_pid" || fail "vellor_hold_file ended with $? on $2"; }
    sleep 0.1
  done
  fail "vellor_hold_file did not take $2"
}
release_file() {
  rm -f "$drive_c/vellor-holds-a-file"
  wait "$holder_pid" || fail "vellor_hold_file failed"
}

step "the command line over a briefing that another program holds open"
held="$drive_c/vastgehouden"
mkdir -p "$held"
cp tests/fixtures/xlsx/xlsxwriter_briefing_14_columns.xlsx "$held/week 12.xlsx"
echo "een eerdere briefing" >"$held/briefing_week 12.txt"
hold_file nobody 'C:\vastgehouden\briefing_week 12.txt'
code=0
wine "$out/vellor-briefing-cli.exe" 'C:\vastgehouden\week 12.xlsx' >"$out/held.out" 2>"$out/held.err" || code=$?
release_file
[[ $code -eq 2 && ! -s "$out/held.out" ]] || fail "the run over a held briefing ended with $code: $(cat "$out/held.out")"
error_line=$(tr -d '\r' <"$out/held.err")
[[ "$error_line" == "error: Cannot write 'C:\vastgehouden\briefing_week 12.txt': Permission denied" ]] ||
  fail "the run over a held briefing said: $error_line"
[[ "$(cat "$held/briefing_week 12.txt")" == "een eerdere briefing" ]] || fail "the held briefing was changed"
[[ "$(ls "$held" | wc -l)" -eq 2 ]] || fail "the run over a held briefing left: $(ls "$held")"
rm -f "$out/held.out" "$out/held.err"

# Excel holds the workbook it shows open, sharing it for reading only.
step "the command line over an input that Excel holds open"
hold_file reading 'C:\vastgehouden\week 12.xlsx'
message=$(wine "$out/vellor-briefing-cli.exe" 'C:\vastgehouden\week 12.xlsx' | tr -d '\r')
release_file
[[ "$message" == "Briefingen zijn aangemaakt" ]] || fail "the run over a held input said '$message'"
cmp "$reference" "$held/briefing_week 12.txt" || fail "the run over a held input wrote another briefing"
product="Vellor - briefing generator"
# Runs an installed command line (a Windows path) on a copy of the xlsx fixture in a folder of its
# own and compares the briefing with the reference.
run_installed() {
  local cli="$1" name="$2" message
  mkdir -p "$drive_c/briefingen/$name"
  cp tests/fixtures/xlsx/xlsxwriter_briefing_14_columns.xlsx "$drive_c/briefingen/$name/week 12.xlsx"
  message=$(wine "$cli" "C:\\briefingen\\$name\\week 12.xlsx" | tr -d '\r')
  [[ "$message" == "Briefingen zijn aangemaakt" ]] || fail "$cli said '$message'"
  cmp "$reference" "$drive_c/briefingen/$name/briefing_week 12.txt" ||
    fail "$cli wrote another briefing than the built command line"
}

# The Windows Installer keeps a product's upgrade code packed: each group's hex digits reversed,
# the last two groups byte by byte.
upgrade_code=$(sed -n 's/.*UpgradeCode="\([0-9A-F-]*\)".*/\1/p' packaging/windows/vellor-briefing.wxs)
packed_upgrade_code=$(awk -F- '{ s = ""; for (i = 1; i <= 3; i++) { for (j = length($i); j > 0; j--) s = s substr($i, j, 1) }
  rest = $4 $5; for (j = 1; j < length(rest); j += 2) s = s substr(rest, j + 1, 1) substr(rest, j, 1); print s }' \
  <<<"$upgrade_code")
# What of the product the prefix holds: files and folders named after it on drive C: and the
# registry keys (HKLM, HKCU) that name it or its upgrade code. Empty before the installs and after
# each uninstall.
leftovers() {
  (cd "$drive_c" && find . -iname '*vellor*' | sort)
  local hive
  for hive in HKLM HKCU; do
    wine reg export "$hive" "$out/registry.reg" /y >/dev/null 2>&1 || fail "reg export $hive failed"
    iconv -f UTF-16 -t UTF-8 "$out/registry.reg" | tr -d '\r' |
      awk -v code="$packed_upgrade_code" '/^\[/ { key = $0 } tolower($0) ~ ("vellor|" tolower(code)) { print key }' |
      sort -u
  done
  rm -f "$out/registry.reg"
}
# Waits until none of the given paths is left: an NSIS uninstaller copies itself away and returns
# at once, its copy removes the files.
wait_until_gone() {
  local path left
  for _ in $(seq 600); do
    left=0
    for path in "$@"; do [[ -e "$path" ]] && left=1; done
    ((left)) || return 0
    sleep 0.1
  done
}
# The display versions of the product in the machine's list of installed programs.
installed_versions() {
  wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | tr -d '\r' |
    awk -v product="$product" '/^HKEY_/ { name = ""; version = "" }
      $1 == "DisplayName" { sub(/^ *DisplayName +REG_SZ +/, ""); name = $0 }
      $1 == "DisplayVersion" { version = $3 }
      name == product && version != "" { print version; name = "" }'
}

left=$(leftovers)
[[ -z "$left" ]] || fail "the fresh prefix already holds: $left"

# --- the installer, only for the current user ------------------------------------------------------
step "installing $(basename "$installer") /S /CURRENTUSER under Wine"
wine "$installer" /S /CURRENTUSER
profiles=("$drive_c"/users/*/AppData/Roaming)
user_profile="${profiles[0]%/AppData/Roaming}"
installed="$user_profile/AppData/Local/Programs/Vellor Briefing"
shortcut="$user_profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$product.lnk"
send_to="$user_profile/AppData/Roaming/Microsoft/Windows/SendTo/Vellor briefing.lnk"
for file in "$installed/vellor-briefing.exe" "$installed/vellor-briefing-cli.exe" "$installed/uninstall.exe" \
  "$shortcut" "$send_to"; do
  [[ -f "$file" ]] || fail "the installer for the current user left out $file"
done
cmp "$notices" "$installed/THIRD-PARTY-NOTICES.txt" || fail "the installer for the current user left out the notices"
# The uninstaller, which makensis signed as it wrote it.
if [[ -n "$sign_ca" ]]; then verify_signature "$installed/uninstall.exe"; fi
for file in "$drive_c/Program Files/Vellor Briefing" "$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"; do
  [[ ! -e "$file" ]] || fail "the installer for the current user wrote $file"
done
for shortcut_file in "$shortcut" "$send_to"; do
  tr -d '\0' <"$shortcut_file" | grep -qF 'Local\Programs\Vellor Briefing\vellor-briefing.exe' ||
    fail "$(basename "$shortcut_file") does not start the window installed for the user"
done
wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\VellorBriefing' /v InstallLocation >/dev/null 2>&1 ||
  fail "the installer for the current user wrote no uninstall key in HKCU"
! wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\VellorBriefing' >/dev/null 2>&1 ||
  fail "the installer for the current user wrote an uninstall key in HKLM"
cli="C:${installed#"$drive_c"}/vellor-briefing-cli.exe"
run_installed "${cli//\//\\}" current-user

step "uninstalling for the current user under Wine"
wine "$installed/uninstall.exe" /S
wait_until_gone "$installed" "$shortcut" "$send_to"
left=$(leftovers)
[[ -z "$left" ]] || fail "the uninstaller for the current user left behind: $left"

# --- the installer, for all users ----------------------------------------------------------------
step "installing $(basename "$installer") /S /ALLUSERS under Wine"
wine "$installer" /S /ALLUSERS
installed="$drive_c/Program Files/Vellor Briefing"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"
for file in "$installed/vellor-briefing.exe" "$installed/vellor-briefing-cli.exe" "$installed/uninstall.exe" "$shortcut"; do
  [[ -f "$file" ]] || fail "the installer left out $file"
done
cmp "$notices" "$installed/THIRD-PARTY-NOTICES.txt" || fail "the installer for all users left out the notices"
# "Send to" > "Vellor briefing": the installing user's shortcut to the window, which takes the
# selected files as its arguments.
[[ -f "$send_to" ]] || fail "the installer left out the Send To shortcut"
tr -d '\0' <"$send_to" | grep -qF 'Program Files\Vellor Briefing\vellor-briefing.exe' ||
  fail "the Send To shortcut does not start the installed window"
mkdir -p "$drive_c/briefingen"
cp tests/fixtures/ods/libreoffice_briefing_14_columns.ods "$drive_c/briefingen/week 14.ods"
message=$(wine 'C:\Program Files\Vellor Briefing\vellor-briefing-cli.exe' 'C:\briefingen\week 14.ods' | tr -d '\r')
[[ "$message" == "Briefingen zijn aangemaakt" && -f "$drive_c/briefingen/briefing_week 14.txt" ]] ||
  fail "the installed command line said '$message'"
run_installed 'C:\Program Files\Vellor Briefing\vellor-briefing-cli.exe' all-users

step "uninstalling for all users under Wine"
wine "$installed/uninstall.exe" /S
wait_until_gone "$installed" "$shortcut" "$send_to"
left=$(leftovers)
[[ -z "$left" ]] || fail "the uninstaller left behind: $left"

# --- the MSI package -------------------------------------------------------------------------------
# An older version of the same package (the same upgrade code), which the new one must replace.
older_msi="$out/VellorBriefing-0.0.1.msi"
(cd "$out" && wixl -a x64 -D Version=0.0.1 -D BinDir=. -D IconFile="$(realpath --relative-to=. "$root/packaging/vellor-briefing.ico")" \
  -o "$older_msi" "$root/packaging/windows/vellor-briefing.wxs") || fail "wixl could not build $older_msi"
step "msiexec /i $(basename "$older_msi"), then $(basename "$msi") over it, under Wine"
wine msiexec /i "$older_msi" /qn || fail "msiexec /i $(basename "$older_msi") failed"
[[ "$(installed_versions)" == "0.0.1" ]] || fail "after the older package, installed: $(installed_versions)"
wine msiexec /i "$msi" /qn || fail "msiexec /i $(basename "$msi") failed"
[[ "$(installed_versions)" == "$version" ]] || fail "after the upgrade, installed: $(installed_versions)"
for file in "$installed/vellor-briefing.exe" "$installed/vellor-briefing-cli.exe"; do
  [[ -f "$file" ]] || fail "the MSI left out $file"
done
cmp "$notices" "$installed/THIRD-PARTY-NOTICES.txt" || fail "the MSI left out the notices"
# Wine's msiexec puts a per-machine package's shortcuts in the installing user's Start menu;
# Windows puts them in the common one.
msi_shortcuts=("$shortcut" "$user_profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/$product.lnk")
[[ -f "${msi_shortcuts[0]}" || -f "${msi_shortcuts[1]}" ]] || fail "the MSI left out the Start-menu shortcut"
run_installed 'C:\Program Files\Vellor Briefing\vellor-briefing-cli.exe' msi
if wine msiexec /i "$older_msi" /qn; then fail "the older package installed over the newer one"; fi
[[ "$(installed_versions)" == "$version" ]] || fail "after the refused downgrade, installed: $(installed_versions)"

step "msiexec /x $(basename "$msi") under Wine"
wine msiexec /x "$msi" /qn || fail "msiexec /x $(basename "$msi") failed"
left=$(leftovers)
[[ -z "$left" ]] || fail "msiexec /x left behind: $left"
rm -f "$older_msi"

# --- screenshots ---------------------------------------------------------------------------------
if ((screenshots)); then
  step "screenshots of the window under Xvfb"
  for tool in xwininfo import; do
    command -v "$tool" >/dev/null || fail "$tool is missing (xvfb, x11-utils, imagemagick)"
  done
  shots="$root/docs/screenshots"
  title="Vellor - briefing generator"
  # The briefings of scripts/screenshots.sh, in a fixed folder of drive C:.
  write_samples "$drive_c/vellor-voorbeeld/briefingen"

  # Starts the window with the given environment, waits until it is drawn and saves it as $1.
  shot() {
    local name="$1"
    shift
    capture_window "$title" vellor-briefing.exe "$shots/$name.png" env "$@" wine "$out/vellor-briefing.exe" ||
      fail "screenshot $name failed"
  }
  mkdir -p "$shots"
  shot windows-1-choose
  shot windows-2-chosen \
    'VELLOR_SCREENSHOT_FILES=C:\vellor-voorbeeld\briefingen\week-12.csv;C:\vellor-voorbeeld\briefingen\week-15.csv;C:\vellor-voorbeeld\briefingen\week-16.xlsx'
  shot windows-3-finished VELLOR_SCREENSHOT_RUN=1 \
    'VELLOR_SCREENSHOT_FILES=C:\vellor-voorbeeld\briefingen\week-12.csv;C:\vellor-voorbeeld\briefingen\week-13.csv'
  shot windows-4-failed VELLOR_SCREENSHOT_RUN=1 \
    'VELLOR_SCREENSHOT_FILES=C:\vellor-voorbeeld\briefingen\week-12.csv;C:\vellor-voorbeeld\briefingen\week-14.csv'
  shot windows-5-wrong-columns VELLOR_SCREENSHOT_RUN=1 \
    'VELLOR_SCREENSHOT_FILES=C:\vellor-voorbeeld\briefingen\week-12.csv;C:\vellor-voorbeeld\briefingen\week-15.csv'
  shot windows-6-progress VELLOR_SCREENSHOT_RUN=slow \
    'VELLOR_SCREENSHOT_FILES=C:\vellor-voorbeeld\briefingen\week-12.csv;C:\vellor-voorbeeld\briefingen\week-13.csv;C:\vellor-voorbeeld\briefingen\week-15.csv'
  CAPTURE_DELAY=6 shot windows-7-folder VELLOR_SCREENSHOT_RUN=1 \
    'VELLOR_SCREENSHOT_FILES=C:\vellor-voorbeeld\briefingen\week-12.csv;C:\vellor-voorbeeld\briefingen\week-13.csv'
  # An earlier briefing that another program holds open, as Excel holds a file it shows.
  echo "een eerdere briefing" >"$drive_c/vellor-voorbeeld/briefingen/briefing_week-12.txt"
  hold_file reading 'C:\vellor-voorbeeld\briefingen\briefing_week-12.txt'
  shot windows-8-briefing-open VELLOR_SCREENSHOT_RUN=1 'VELLOR_SCREENSHOT_FILES=C:\vellor-voorbeeld\briefingen\week-12.csv'
  release_file
fi
step "done"
