# Sourced by the screenshot scripts (scripts/screenshots.sh, scripts/windows.sh): the virtual
# display, the sample briefings and the capture of one window. The scripts clean up in a trap that
# kills $xvfb_pid and $app_pid.

# start_xvfb: starts a virtual X server (Xvfb, one screen of 1024x700), keeps its process id in
# xvfb_pid and exports DISPLAY; returns 1 when the server does not start.
start_xvfb() {
  local display_file
  display_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1024x700x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 50); do [[ -s "$display_file" ]] && break; sleep 0.1; done
  if [[ ! -s "$display_file" ]]; then
    rm -f "$display_file"
    return 1
  fi
  DISPLAY=":$(head -n1 "$display_file")"
  export DISPLAY
  rm -f "$display_file"
}

# write_samples FOLDER: the briefings the screenshots choose. week-12.csv and week-13.csv have 14
# columns, so that a run of both ends with "Briefingen zijn aangemaakt"; week-15.csv has 13, for
# the message that names it; week-16.xlsx is protected by a password. week-14.csv is left out on
# purpose: a run that chooses it fails.
write_samples() {
  local folder=$1
  local fixtures
  fixtures="$(cd "$(dirname "${BASH_SOURCE[0]}")/../tests/fixtures" && pwd)"
  local header="Datum,Tijd,Klant,Project,Locatie,Adres,Postcode,Plaats,Contact,Telefoon,Taak,Aantal,Opmerking,Status"
  mkdir -p "$folder"
  printf '%s\n%s\n' "$header" "12-03-2024,09:00,Acme,P-1,Hal 2,Kade 1,1011 AB,Amsterdam,Jan,0201234567,Opbouw,4,Geen,Open" \
    >"$folder/week-12.csv"
  printf '%s\n%s\n' "$header" "19-03-2024,10:30,Acme,P-2,Hal 3,Kade 1,1011 AB,Amsterdam,Piet,0201234567,Afbouw,2,Geen,Open" \
    >"$folder/week-13.csv"
  printf '%s\n' "${header%,Status}" >"$folder/week-15.csv"
  cp "$fixtures/xlsx/password_protected.xlsx" "$folder/week-16.xlsx"
}

# capture_window TITLE CLASS PNG COMMAND...: starts COMMAND, waits until its window (TITLE and
# CLASS as xwininfo shows them) is mapped and drawn, saves it as PNG, ends the program and waits
# until the server has dropped the window, so that the next shot cannot find it.
capture_window() {
  local title=$1 class=$2 png=$3
  shift 3
  "$@" >/dev/null 2>&1 &
  app_pid=$!
  local window="" attempt
  for _ in $(seq 200); do
    # The class tells the page's window from helper windows that share the title.
    window="$(xwininfo -root -tree 2>/dev/null |
      awk -v t="\"$title\": (\"$class\"" 'index($0, t) {print $1; exit}')" || true
    [[ -n "$window" ]] && break
    sleep 0.1
  done
  [[ -n "$window" ]] || { echo "screenshots: the window did not appear" >&2; return 1; }
  for _ in $(seq 100); do
    xwininfo -id "$window" 2>/dev/null | grep -q 'Map State: IsViewable' && break
    sleep 0.1
  done
  # Drawn, its files checked, and for the run also finished; the message stays for four seconds.
  # CAPTURE_DELAY waits longer, for the panel that follows the message.
  sleep "${CAPTURE_DELAY:-1.5}"
  for attempt in 1 2 3 4 5; do
    import -window "$window" "$png" 2>/dev/null && break
    ((attempt < 5)) || { echo "screenshots: the window could not be captured" >&2; return 1; }
    sleep 0.3
  done
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  for _ in $(seq 50); do
    xwininfo -root -tree 2>/dev/null | grep -qF "\"$title\"" || break
    sleep 0.1
  done
  echo "$png"
}
