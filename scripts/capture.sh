# Sourced by the screenshot scripts, which run an X server (Xvfb) and clean up in a trap that
# kills $app_pid. capture_window TITLE CLASS PNG COMMAND...: starts COMMAND, waits until its
# window (TITLE and CLASS as xwininfo shows them) is mapped and drawn, saves it as PNG, ends the
# program and waits until the server has dropped the window, so that the next shot cannot find it.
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
  sleep 1.5  # drawn, and for the run also finished; the message stays for four seconds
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
