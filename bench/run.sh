#!/usr/bin/env bash
# Runs every benchmark against a build folder and prints its figures. Usage: bench/run.sh [build directory]
set -euo pipefail
build=${1:-build}
# Every benchmark's output is shown as it comes and kept; each line "row: <figure> | <value> | goal <goal>" is
# gathered into the table printed at the end.
output=$(mktemp)
trap 'rm -f "$output"' EXIT

status=0
# A benchmark that fails (an error, a crash, a window it never found) fails the whole run; the others still run.
run() {
  "$@" || echo "FAILED: $* (exit status $?)"
}
(
  run "$build/bench/json_bench"
  run "$build/bench/dispatcher_bench"
  run "$(dirname "$0")/../tests/support/run_in_x_session.sh" "$build/bench/capture_bench"
  run "$build/bench/store_bench"
  run "$build/bench/draft_journal_bench"
  run "$(dirname "$0")/../tests/support/run_in_x_session.sh" "$build/bench/playback_bench"
  run "$(dirname "$0")/../tests/support/run_in_x_session.sh" "$build/bench/typed_keys_bench"
  run "$(dirname "$0")/../tests/support/run_in_x_session.sh" "$build/bench/memory_soak_bench"
  run "$build/bench/run_bench"
  run "$(dirname "$0")/../tests/support/run_in_x_session.sh" "$build/bench/recording_bench" "$build/bench/xtest_sender"
  run "$(dirname "$0")/../tests/support/run_in_x_session.sh" "$build/bench/large_tree_capture_bench"
  run "$(dirname "$0")/../tests/support/run_in_x_session.sh" "$build/bench/qt_recording_bench"
  run "$(dirname "$0")/../tests/support/run_in_x_session.sh" "$build/bench/startup_bench" "$build/src/pelliquart" 5 \
    "$build/bench/webkit_floor"
  run node "$(dirname "$0")/web/main_script_size.mjs" "$(dirname "$0")/../web/dist"
  run "$(dirname "$0")/../tests/support/run_in_x_session.sh" node "$(dirname "$0")/shell/bridge_bench.mjs" "$build/src/pelliquart"
  run "$(dirname "$0")/../tests/support/run_in_x_session.sh" node "$(dirname "$0")/web/macro_library_bench.mjs" "$build/src/pelliquart" 5
  run "$(dirname "$0")/../tests/support/run_in_x_session.sh" node "$(dirname "$0")/runs/run_paint_bench.mjs" "$build/src/pelliquart"
  run "$(dirname "$0")/../tests/support/run_in_x_session.sh" node "$(dirname "$0")/runs/run_start_frame_bench.mjs" "$build/src/pelliquart" 7
  run node "$(dirname "$0")/web/scheduler_tick_bench.mjs" "$(dirname "$0")/../web"
  run "$(dirname "$0")/../tests/support/run_in_x_session.sh" node "$(dirname "$0")/shell/quit_input_bench.mjs" \
    "$build/src/pelliquart" "$build/tests/support/pelliquart_input_listener" \
    "$build/tests/support/pelliquart_prepared_bus_call"
  run "$(dirname "$0")/../tests/support/run_in_x_session.sh" node "$(dirname "$0")/web/activity_view_bench.mjs" "$build/src/pelliquart" 5
  run "$(dirname "$0")/../tests/support/run_in_x_session.sh" node "$(dirname "$0")/web/draft_name_key_bench.mjs" "$build/src/pelliquart" 20
  echo "row: fresh clone make test on 2 cores | measured by hand: taskset -c 0,1 make test on a fresh clone | goal keep <= 30 min"
) 2>&1 | tee "$output" || status=$?

echo
echo "== figures beside their goals (load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) hardware threads) =="
grep '^row: ' "$output" | sed 's/^row: //' | awk -F ' [|] ' '{ printf "%-66s %s\n%-66s %s\n", $1, $2, "", $3 }' || true
if grep '^FAILED: ' "$output"; then
  status=1
fi
exit "$status"
