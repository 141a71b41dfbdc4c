#!/usr/bin/env bash
# Stands in for the application when WebKitWebDriver starts it, and keeps what a test needs to judge how the
# run ended: the application's standard error (still passed on) and its exit status, written to the folder
# named by PELLIQUART_E2E_RECORD. A signal to this script is passed on to the application.
set -u
"$PELLIQUART_E2E_APP" "$@" 2> >(tee "$PELLIQUART_E2E_RECORD/stderr" >&2) &
app=$!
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
