#!/usr/bin/env bash
# Takes a screenshot of each of the window's three states under Xvfb:
#   docs/screenshots/1-choose.png    the first state, only "Kies de briefingen" and "Kies"
#   docs/screenshots/2-chosen.png    after choosing three files, each checked: a good one, one with
#                                    13 columns and one protected by a password
#   docs/screenshots/3-finished.png  the run's message, shown for four seconds, with the folder
#                                    that holds the briefings
#   docs/screenshots/7-folder.png    the choose panel after the message, with its link to that folder
#   docs/screenshots/4-failed.png    a run that ended with an error: the chosen files stay, with
#                                    the "Fout: " line naming the file and what went wrong
#   docs/screenshots/5-wrong-columns.png  "Check of het aantal kollommen kloppen!" and the file's line
#   docs/screenshots/6-progress.png  a run in progress ("Bezig: 1 van 3 ...", the button disabled)
#   docs/screenshots/8-disk-full.png a run whose briefing finds the disk full (run as root: the full
#                                    disk is a small file system mounted for the window alone)
# The window is driven by VELLOR_SCREENSHOT_FILES (the dialog's answer, paths separated by ":")
# and VELLOR_SCREENSHOT_RUN=1 (press "maak de upload files" too; "slow": with a run that waits ten
# seconds at every file).
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: build; the window must be built there)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
app="$build/vellor-briefing"
out="$root/docs/screenshots"
title="Vellor - briefing generator"
[[ -x "$app" ]] || { echo "screenshots: $app is not built" >&2; exit 1; }
for tool in Xvfb xwininfo import; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (xvfb, x11-utils, imagemagick)" >&2; exit 1; }
done

# A fixed folder, so the paths on the screenshots do not change from one run of the script to the next.
work="${TMPDIR:-/tmp}/vellor-voorbeeld"
rm -rf "$work"
mkdir -p "$work"
xvfb_pid=""
app_pid=""
cleanup() {
  if [[ -n "$app_pid" ]]; then kill "$app_pid" 2>/dev/null || true; fi
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

source "$root/scripts/capture.sh"
write_samples "$work/briefingen"
files="$work/briefingen/week-12.csv:$work/briefingen/week-13.csv"
start_xvfb || { echo "screenshots: Xvfb did not start" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb

# Starts the window with the given environment and saves it as $1.
shot() {
  local name="$1"
  shift
  capture_window "$title" vellor-briefing "$out/$name.png" env "$@" "$app"
}

mkdir -p "$out"
shot 1-choose
shot 2-chosen VELLOR_SCREENSHOT_FILES="$work/briefingen/week-12.csv:$work/briefingen/week-15.csv:$work/briefingen/week-16.xlsx"
shot 3-finished VELLOR_SCREENSHOT_FILES="$files" VELLOR_SCREENSHOT_RUN=1
shot 4-failed VELLOR_SCREENSHOT_FILES="$work/briefingen/week-12.csv:$work/briefingen/week-14.csv" VELLOR_SCREENSHOT_RUN=1
shot 5-wrong-columns VELLOR_SCREENSHOT_FILES="$work/briefingen/week-12.csv:$work/briefingen/week-15.csv" \
  VELLOR_SCREENSHOT_RUN=1
shot 6-progress VELLOR_SCREENSHOT_FILES="$files:$work/briefingen/week-15.csv" VELLOR_SCREENSHOT_RUN=slow
CAPTURE_DELAY=6 shot 7-folder VELLOR_SCREENSHOT_FILES="$files" VELLOR_SCREENSHOT_RUN=1
# A full disk: a small file system (tmpfs) filled up, mounted in a mount namespace of the window's
# own, so that nothing of it outlives the window. Mounting needs root; without it the shot is left out.
if [[ $(id -u) -eq 0 ]] && command -v unshare >/dev/null; then
  mkdir -p "$work/schijf"
  capture_window "$title" vellor-briefing "$out/8-disk-full.png" unshare --mount --propagation private sh -c '
    mount -t tmpfs -o size=128k tmpfs "$1" && cp "$2/week-12.csv" "$1/" || exit 1
    dd if=/dev/zero of="$1/ruimte" bs=4k 2>/dev/null
    exec env VELLOR_SCREENSHOT_FILES="$1/week-12.csv" VELLOR_SCREENSHOT_RUN=1 "$3"' sh \
    "$work/schijf" "$work/briefingen" "$app"
else
  echo "screenshots: 8-disk-full.png left out: mounting its full disk needs root" >&2
fi
