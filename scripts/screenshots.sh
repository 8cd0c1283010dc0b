#!/usr/bin/env bash
# Takes a screenshot of each of the window's three states under Xvfb:
#   docs/screenshots/1-choose.png    the first state, only "Kies de briefingen" and "Kies"
#   docs/screenshots/2-chosen.png    after choosing two files
#   docs/screenshots/3-finished.png  the run's message, shown for four seconds
#   docs/screenshots/4-failed.png    a run that ended with an error: the chosen files stay, with
#                                    the "Fout: " line naming the file and what went wrong
#   docs/screenshots/5-wrong-columns.png  "Check of het aantal kollommen kloppen!" and the file's line
#   docs/screenshots/6-progress.png  a run in progress ("Bezig: 1 van 3 ...", the button disabled)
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

# Two briefings of 14 columns, so that the run ends with "Briefingen zijn aangemaakt".
mkdir -p "$work/briefingen"
header="Datum,Tijd,Klant,Project,Locatie,Adres,Postcode,Plaats,Contact,Telefoon,Taak,Aantal,Opmerking,Status"
printf '%s\n%s\n' "$header" "12-03-2024,09:00,Acme,P-1,Hal 2,Kade 1,1011 AB,Amsterdam,Jan,0201234567,Opbouw,4,Geen,Open" \
  >"$work/briefingen/week-12.csv"
printf '%s\n%s\n' "$header" "19-03-2024,10:30,Acme,P-2,Hal 3,Kade 1,1011 AB,Amsterdam,Piet,0201234567,Afbouw,2,Geen,Open" \
  >"$work/briefingen/week-13.csv"
files="$work/briefingen/week-12.csv:$work/briefingen/week-13.csv"
# A sheet of 13 columns, for the message that names it.
printf '%s\n' "${header%,Status}" >"$work/briefingen/week-15.csv"

Xvfb -displayfd 3 -screen 0 1024x700x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 50); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
export QT_QPA_PLATFORM=xcb

source "$root/scripts/capture.sh"
# Starts the window with the given environment and saves it as $1.
shot() {
  local name="$1"
  shift
  capture_window "$title" vellor-briefing "$out/$name.png" env "$@" "$app"
}

mkdir -p "$out"
shot 1-choose
shot 2-chosen VELLOR_SCREENSHOT_FILES="$files"
shot 3-finished VELLOR_SCREENSHOT_FILES="$files" VELLOR_SCREENSHOT_RUN=1
shot 4-failed VELLOR_SCREENSHOT_FILES="$work/briefingen/week-12.csv:$work/briefingen/week-14.csv" VELLOR_SCREENSHOT_RUN=1
shot 5-wrong-columns VELLOR_SCREENSHOT_FILES="$work/briefingen/week-12.csv:$work/briefingen/week-15.csv" \
  VELLOR_SCREENSHOT_RUN=1
shot 6-progress VELLOR_SCREENSHOT_FILES="$files:$work/briefingen/week-15.csv" VELLOR_SCREENSHOT_RUN=slow
