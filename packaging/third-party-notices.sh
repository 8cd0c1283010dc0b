#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES.txt: every library linked into each program, with the Debian package
# it comes from, that package's version and its copyright file, which holds the licence texts; the
# licence texts a copyright file only refers to (in /usr/share/common-licenses) follow at the end.
# What was linked is read from the linker's map file of each program, so the notices always match
# the programs: every archive a member was taken from and every object file that is not the
# build's own. Files are traced to their package with dpkg, or, for the libraries cross-built
# into DEPS, with DEPS/packages (lines "<library> <source package> <version> <copyright file>",
# paths relative to DEPS; scripts/windows.sh writes it).
# Usage: third-party-notices.sh OUTPUT TITLE BUILD_DIR DEPS PROGRAM=MAP_FILE...
set -euo pipefail
output="$1" title="$2" build_dir="$3" deps="$4"
shift 4
build_dir=$(realpath "$build_dir")
deps=$(realpath -m "$deps")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "third-party-notices: $*" >&2
  exit 1
}

# The files a map file says were linked: archives that gave a member, and object files.
linked_files() {  # MAP_FILE
  awk '
    /^Archive member included/ { archives = 1; next }
    /^(Memory Configuration|Discarded input sections|Allocating common symbols)/ { archives = 0 }
    archives && /^[^ \t]/ { sub(/\(.*$/, ""); print }
    /^LOAD / { sub(/^LOAD /, ""); if ($0 ~ /\.(o|obj)$/) print }
  ' "$1" | sort -u | while read -r file; do realpath -m "$file"; done | sort -u
}

# "<program> <package key>" for every file linked into each program; the package keys are
# "deps:<line in DEPS/packages>" or "dpkg:<package>".
for pair in "$@"; do
  program="${pair%%=*}" map="${pair#*=}"
  [[ -f "$map" ]] || fail "no map file $map for $program"
  linked_files "$map" >"$work/files"
  [[ -s "$work/files" ]] || fail "$map names no linked file"
  while read -r file; do
    if [[ "$file" == "$deps"/* ]]; then
      key=$(awk -v library="${file#"$deps"/}" '$1 == library { print "deps:" $2; exit }' "$deps/packages" 2>/dev/null)
      [[ -n "$key" ]] || fail "$file is in $deps but not in its list of packages"
      echo "$program $key $file"
    elif [[ "$file" == "$build_dir"/* ]]; then
      continue  # the build's own objects and libraries
    else
      echo "$file" >>"$work/system-files"
      echo "$program ? $file"
    fi
  done <"$work/files" >>"$work/linked"
done

# The Debian packages of the system's files, with one dpkg call (a file of /usr/lib may be
# registered under /lib, the older name of the same folder).
: >"$work/owners"
if [[ -s "$work/system-files" ]]; then
  sort -u "$work/system-files" >"$work/system-files.sorted"
  sed 'p; s|^/usr/lib/|/lib/|' "$work/system-files.sorted" | sort -u >"$work/candidates"
  xargs -d '\n' dpkg-query -S <"$work/candidates" 2>/dev/null | grep -v '^diversion by' >"$work/dpkg" || true
  while read -r file; do
    owner=$(awk -v a="$file" -v b="${file/#\/usr\/lib\//\/lib\/}" \
      '{ path = $0; sub(/^.*: \//, "/", path); package = $1; sub(/[:,].*$/, "", package) }
       path == a || path == b { print package; exit }' "$work/dpkg")
    [[ -n "$owner" ]] || fail "no Debian package holds $file"
    echo "$file dpkg:$owner"
  done <"$work/system-files.sorted" >"$work/owners"
fi
awk 'NR == FNR { owner[$1] = $2; next } $2 == "?" { $2 = owner[$3] } { print }' "$work/owners" "$work/linked" \
  >"$work/linked-by-package"

# One entry per copyright file: packages that share one (the compiler's runtime, say) are one entry.
entries=()
declare -A entry_of_copyright entry_packages entry_programs entry_files
declare -A label_of copyright_of
while read -r program key file; do
  package="${key#*:}"
  if [[ -n "${label_of[$key]:-}" ]]; then
    label="${label_of[$key]}" copyright="${copyright_of[$key]}"
  elif [[ "$key" == deps:* ]]; then
    read -r version copyright < <(awk -v p="$package" '$2 == p { print $3, $4; exit }' "$deps/packages")
    copyright="$deps/$copyright"
    label="$package $version (Debian source package, cross-built for Windows)"
  else
    version=$(dpkg-query -W -f='${Version}' "$package")
    copyright=$(realpath "/usr/share/doc/$package/copyright")
    label="$package $version (Debian package)"
  fi
  [[ -f "$copyright" ]] || fail "no copyright file for $package: $copyright"
  label_of[$key]="$label" copyright_of[$key]="$copyright"
  entry="${entry_of_copyright[$copyright]:-}"
  if [[ -z "$entry" ]]; then
    entry=${#entries[@]}
    entries+=("$copyright")
    entry_of_copyright[$copyright]=$entry
  fi
  [[ "${entry_packages[$entry]:-}" == *"$label"* ]] || entry_packages[$entry]+="$label"$'\n'
  [[ " ${entry_programs[$entry]:-} " == *" $program "* ]] || entry_programs[$entry]+=" $program"
  name=$(basename "$file")
  [[ " ${entry_files[$entry]:-} " == *" $name "* ]] || entry_files[$entry]+=" $name"
done < <(sort -k2,2 -k1,1 -k3,3 "$work/linked-by-package")

rule=$(printf '=%.0s' {1..78})
line=$(printf -- '-%.0s' {1..78})
{
  echo "$title: third-party software"
  echo
  echo "The programs contain the libraries below, linked into them. For each: the programs that"
  echo "contain it, the files that were linked, the Debian package they come from with its version,"
  echo "and that package's copyright file, which gives the copyright holders and the licences."
  echo "Licence texts that a copyright file only refers to (on a Debian system they are in"
  echo "/usr/share/common-licenses) follow at the end."
  # A list first, then each entry in full.
  joined() { tr ' ' '\n' <<<"$1" | sed '/^$/d' | sort | paste -sd, | sed 's/,/, /g'; }
  echo
  for entry in "${!entries[@]}"; do
    echo "- ${entry_packages[$entry]%$'\n'}" | sed '2,$s/^/  /'
    echo "  linked: $(joined "${entry_files[$entry]}")"
    echo "  in: $(joined "${entry_programs[$entry]}")"
  done
  for entry in "${!entries[@]}"; do
    echo
    echo "$rule"
    echo "${entry_packages[$entry]%$'\n'}"
    echo "Linked: $(joined "${entry_files[$entry]}")"
    echo "In: $(joined "${entry_programs[$entry]}")"
    echo "$line"
    cat "${entries[$entry]}"
  done
  # The texts referred to, each once, in the order of their first mention.
  grep -ohE '/usr/share/common-licenses/[A-Za-z0-9.+_-]*[A-Za-z0-9+_-]' "${entries[@]}" | awk '!seen[$0]++' |
    while read -r reference; do
      [[ -f "$reference" ]] || fail "$reference is referred to but not on this machine"
      echo "$(realpath "$reference") $reference"
    done | awk '!seen[$1]++' >"$work/references"
  if [[ -s "$work/references" ]]; then
    echo
    echo "$rule"
    echo "Licence texts referred to above"
    while read -r text reference; do
      echo
      echo "$line"
      echo "$reference$([[ "$text" != "$reference" ]] && echo " (the same as $text)")"
      echo "$line"
      cat "$text"
    done <"$work/references"
  fi
} >"$work/notices"
mv "$work/notices" "$output"
