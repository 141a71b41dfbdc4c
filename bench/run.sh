#!/usr/bin/env bash
# Runs every benchmark against a build folder and prints its figures. Usage: bench/run.sh [build directory]
set -euo pipefail
build=${1:-build}
# Every benchmark's output is shown as it comes and kept; each line "row: <figure> | <value> | goal <goal>" is
# gathered into the table printed at the end.
output=$(mktemp)
trap 'rm -f "$output"' EXIT

status=0
{
  "$build/bench/json_bench"
  "$build/bench/dispatcher_bench"
  "$(dirname "$0")/../tests/support/run_in_x_session.sh" "$build/bench/capture_bench"
  "$build/bench/store_bench"
  "$(dirname "$0")/../tests/support/run_in_x_session.sh" "$build/bench/playback_bench"
  "$build/bench/run_bench"
  "$(dirname "$0")/../tests/support/run_in_x_session.sh" "$build/bench/recording_bench" "$build/bench/xtest_sender"
  "$(dirname "$0")/../tests/support/run_in_x_session.sh" "$build/bench/startup_bench" "$build/src/pelliquart" 5 \
    "$build/bench/webkit_floor"
  node "$(dirname "$0")/web/main_script_size.mjs" "$(dirname "$0")/../web/dist"
  "$(dirname "$0")/../tests/support/run_in_x_session.sh" node "$(dirname "$0")/shell/bridge_bench.mjs" "$build/src/pelliquart"
  "$(dirname "$0")/../tests/support/run_in_x_session.sh" node "$(dirname "$0")/web/macro_library_bench.mjs" "$build/src/pelliquart" 5
  "$(dirname "$0")/../tests/support/run_in_x_session.sh" node "$(dirname "$0")/runs/run_paint_bench.mjs" "$build/src/pelliquart"
  "$(dirname "$0")/../tests/support/run_in_x_session.sh" node "$(dirname "$0")/runs/run_start_frame_bench.mjs" "$build/src/pelliquart" 7
  node "$(dirname "$0")/web/scheduler_tick_bench.mjs" "$(dirname "$0")/../web"
  "$(dirname "$0")/../tests/support/run_in_x_session.sh" node "$(dirname "$0")/web/activity_view_bench.mjs" "$build/src/pelliquart" 5
  echo "row: fresh clone make test on 2 cores | measured by hand: taskset -c 0,1 make test on a fresh clone | goal keep <= 30 min"
} 2>&1 | tee "$output" || status=$?

echo
echo "== figures beside their goals (load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) hardware threads) =="
grep '^row: ' "$output" | sed 's/^row: //' | awk -F ' [|] ' '{ printf "%-66s %s\n%-66s %s\n", $1, $2, "", $3 }' || true
exit "$status"
