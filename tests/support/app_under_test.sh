#!/usr/bin/env bash
# Stands in for the application when WebKitWebDriver starts it, and keeps what a test needs to find it and to
# judge how the run ended: the application's process id, its standard error (still passed on) and its exit
# status, written to the folder named by PELLIQUART_E2E_RECORD. A signal to this script is passed on to the
# application.
set -u
"$PELLIQUART_E2E_APP" "$@" 2> >(tee "$PELLIQUART_E2E_RECORD/stderr" >&2) &
app=$!
# The application's id for the test, written whole before it is seen: ids taken in order of their value, or by
# their place under the driver, mislead once the system's process ids wrap around.
echo "$app" >"$PELLIQUART_E2E_RECORD/pid.part" && mv "$PELLIQUART_E2E_RECORD/pid.part" "$PELLIQUART_E2E_RECORD/pid"
trap 'kill -TERM "$app" 2>/dev/null' TERM INT HUP
status=0
wait "$app" || status=$?
# A trapped signal ends the wait early; the application's own status comes when it has ended.
while kill -0 "$app" 2>/dev/null; do
  status=0
  wait "$app" || status=$?
done
echo "$status" >"$PELLIQUART_E2E_RECORD/status"
exit "$status"
