#!/usr/bin/env bash
# Reads the Qt window as a screen reader does, over AT-SPI (the accessibility bus Orca reads), for a
# look by hand: under Xvfb with its own session and accessibility bus, the window opens twice with
# two chosen files, first week-12.csv and week-13.csv (good), then week-12.csv and week-15.csv (13
# columns). Each time the script prints the window's tree (role, name, key binding, focus), presses
# "maak de upload files" through AT-SPI as a screen reader's user would, and prints what the window
# told meanwhile (shown, focused, names changed), the tree with the message and the tree once the
# message has gone.
# Usage: scripts/accessibility-tree.sh [BUILD_DIR]   (default: build; the window must be built there)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
app="$build/vellor-briefing"
[[ -x "$app" ]] || { echo "accessibility-tree: $app is not built" >&2; exit 1; }
source "$root/scripts/packages.sh"
# Debian's Python: the AT-SPI bindings are its package.
install_missing_packages xvfb xdotool dbus-daemon at-spi2-core python3-pyatspi

work="$(mktemp -d "${TMPDIR:-/tmp}/vellor-atspi.XXXXXX")"
xvfb_pid=""
cleanup() {
  if [[ -n "$xvfb_pid" ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
source "$root/scripts/capture.sh"
write_samples "$work/briefingen"
start_xvfb || { echo "accessibility-tree: Xvfb did not start" >&2; exit 1; }

cat >"$work/read.py" <<'PYTHON'
import sys
import pyatspi
from gi.repository import GLib

TITLE = "Vellor - briefing generator"
heard = []


def window():
    for app in pyatspi.Registry.getDesktop(0):
        if app is None:
            continue
        for frame in app:
            if frame is not None and frame.name == TITLE:
                return frame
    return None


def key_binding(node):
    try:
        action = node.queryAction()
    except NotImplementedError:
        return ""
    return " ".join(action.getKeyBinding(i) for i in range(action.nActions) if action.getName(i) == "Press")


def print_tree(node, depth=0):
    states = node.getState()
    if states.contains(pyatspi.STATE_SHOWING) or depth == 0:
        line = "  " * depth + f"{node.getRoleName()}  name={node.name!r}"
        binding = key_binding(node)
        if binding:
            line += f"  key={binding!r}"
        if states.contains(pyatspi.STATE_FOCUSED):
            line += "  (focused)"
        print(line)
        for child in node:
            if child is not None:
                print_tree(child, depth + 1)


def find(node, name, role):
    if node.name == name and node.getRoleName() == role:
        return node
    for child in node:
        found = find(child, name, role) if child is not None else None
        if found is not None:
            return found
    return None


def listen(event):
    source = event.source
    if event.type.startswith("object:state-changed:showing") and event.detail1 != 1:
        return
    if event.type.startswith("object:state-changed:focused") and event.detail1 != 1:
        return
    heard.append(f"{event.type}  {source.getRoleName()}  name={source.name!r}")


def step(state):
    frame = window()
    if state["step"] == 0:
        if frame is None:
            state["tries"] += 1
            if state["tries"] > 100:
                print("the window did not appear on the accessibility bus", file=sys.stderr)
                pyatspi.Registry.stop()
                return False
            return True
        state["step"] = 1
        return True
    if state["step"] == 1:
        print(f"== {sys.argv[1]}: the chosen files, each checked")
        print_tree(frame)
        for kind in ("object:state-changed:showing", "object:state-changed:focused",
                     "object:property-change:accessible-name"):
            pyatspi.Registry.registerEventListener(listen, kind)
        make = find(frame, "maak de upload files", "push button")
        make.queryAction().doAction(0)
        state["step"] = 2
        return True
    if state["step"] == 2:
        print()
        print(f"== {sys.argv[1]}: told after \"maak de upload files\" (shown, focused, name changed)")
        for line in heard:
            print(line)
        print()
        print(f"== {sys.argv[1]}: after \"maak de upload files\"")
        print_tree(frame)
        state["step"] = 3
        return True
    if state["step"] < 6:  # the message shows for four seconds
        state["step"] += 1
        return True
    print()
    print(f"== {sys.argv[1]}: when the message has gone")
    print_tree(frame)
    print()
    pyatspi.Registry.stop()
    return False


state = {"step": 0, "tries": 0}
GLib.timeout_add(1500, step, state)
pyatspi.Registry.start()
PYTHON

# The window's own session bus starts the accessibility bus; Qt joins it whether or not a screen
# reader is running. The window chooses the files it is given as the screenshots' does, and gets
# the keyboard's focus as a window manager would give it.
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
read_window() {  # APP READER LABEL, on the session's bus
  "$1" >/dev/null 2>&1 &
  local app=$! status=0
  xdotool search --sync --onlyvisible --name "^Vellor - briefing generator\$" windowfocus --sync >/dev/null
  /usr/bin/python3 "$2" "$3" || status=$?
  kill "$app"
  return "$status"
}
export -f read_window
# The buses' own chatter goes to a log, shown when a reading fails.
for run in "week-12.csv:week-13.csv" "week-12.csv:week-15.csv"; do
  VELLOR_SCREENSHOT_FILES="$work/briefingen/${run%%:*}:$work/briefingen/${run#*:}" \
    dbus-run-session -- bash -c 'read_window "$@"' reader "$app" "$work/read.py" "${run/:/ and }" \
    2>"$work/buses.log" | grep -v '^SpiRegistry daemon is running' ||
    { cat "$work/buses.log" >&2; exit 1; }
done
