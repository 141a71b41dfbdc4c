#!/usr/bin/env bash
# Runs a command in an X server and a D-Bus session of its own: Xvfb picks a free display itself (-displayfd),
# so runs started at the same moment never share or race for a display number. DISPLAY is set before the bus
# starts, so services the bus starts find the display. -noreset: the server must not restart (and refuse
# connections) each time its last client leaves. XVFB_EXTRA_ARGS adds server options (for example
# "-extension RECORD" for a display without input recording). Usage: run_in_x_session.sh command [args...]
set -euo pipefail

runtime=$(mktemp -d)
trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; rm -rf "$runtime"' EXIT

exec {display_fd}<> <(:)
# shellcheck disable=SC2086 # the extra options are words on purpose
Xvfb -displayfd "$display_fd" -screen 0 1280x1024x24 -nolisten tcp -noreset ${XVFB_EXTRA_ARGS:-} >"$runtime/xvfb.log" 2>&1 &
xvfb_pid=$!

display=""
if ! read -r -t 20 -u "$display_fd" display || [[ -z "$display" ]]; then
  echo "run_in_x_session: Xvfb did not start" >&2
  cat "$runtime/xvfb.log" >&2
  exit 1
fi
exec {display_fd}>&-

export DISPLAY=":$display"
status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
