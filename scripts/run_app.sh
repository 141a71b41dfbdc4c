#!/usr/bin/env bash
# Starts the built application. With a display it simply runs there. Without one it runs in an X server and a
# D-Bus session of its own, saves screenshots of the screen (the splash, then the main window a few seconds
# after start) and stops the application. Usage: scripts/run_app.sh [build directory]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
app="$build/src/pelliquart"

if [[ -n "${DISPLAY:-}" ]] && xdpyinfo >/dev/null 2>&1; then
  exec "$app"
fi

artifacts="$root/artifacts"
mkdir -p "$artifacts"
echo "run: no display; running under Xvfb"
PELLIQUART_APP="$app" PELLIQUART_ARTIFACTS="$artifacts" \
  "$root/tests/support/run_in_x_session.sh" bash -c '
    set -u
    "$PELLIQUART_APP" &
    app_pid=$!
    # The splash: once its window is mapped and its page has had a moment to paint.
    timeout 10 xdotool search --sync --onlyvisible --pid "$app_pid" >/dev/null 2>&1 || true
    sleep 0.5
    import -window root "$PELLIQUART_ARTIFACTS/screenshot-splash.png"
    sleep 3
    import -window root "$PELLIQUART_ARTIFACTS/screenshot.png"
    kill -TERM "$app_pid"
    status=0
    wait "$app_pid" || status=$?
    echo "run: the application ended with status $status"
  '
echo "run: screenshot of the splash window: $artifacts/screenshot-splash.png"
echo "run: screenshot 4 s after start:      $artifacts/screenshot.png"
