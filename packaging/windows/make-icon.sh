#!/usr/bin/env bash
# Makes packaging/vellor-briefing.ico, the Windows programs' icon, from packaging/vellor-briefing.svg
# at the sizes Windows asks for. Needs rsvg-convert (librsvg2-bin) and convert (imagemagick).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
images=()
for size in 16 24 32 48 64 256; do
  rsvg-convert -w "$size" -h "$size" "$root/packaging/vellor-briefing.svg" -o "$work/$size.png"
  images+=("$work/$size.png")
done
convert "${images[@]}" "$root/packaging/vellor-briefing.ico"
echo "$root/packaging/vellor-briefing.ico"
