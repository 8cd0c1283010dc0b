#!/usr/bin/env bash
# Sets up, builds and runs the tool: without arguments the window, with file arguments the
# command-line run over those files.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/setup.sh" "$root/build" >&2
if (($#)); then
  exec "$root/build/vellor-briefing-cli" "$@"
fi
exec "$root/build/vellor-briefing"
