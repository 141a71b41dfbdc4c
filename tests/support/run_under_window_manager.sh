#!/usr/bin/env bash
# Runs a command with Openbox managing the display, as a user's desktop has one: windows framed and placed by it,
# the keyboard focus given on a click, and a launch's request to come forward judged by its focus-stealing rules.
# Needs the X server and bus of run_in_x_session.sh. Usage: run_under_window_manager.sh command [args...]
set -euo pipefail

log=$(mktemp)
openbox --sm-disable >"$log" 2>&1 &
wm_pid=$!
trap 'kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; rm -f "$log"' EXIT

# It manages the display once it has announced itself on the root window.
for _ in $(seq 200); do
  if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then break; fi
  if ! kill -0 "$wm_pid" 2>/dev/null; then
    echo "run_under_window_manager: Openbox ended at its start" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.05
done
if ! xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
  echo "run_under_window_manager: Openbox did not take the display within 10 s" >&2
  exit 1
fi

status=0
"$@" || status=$?
exit "$status"
