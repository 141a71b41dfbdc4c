#!/usr/bin/env bash
# Runs every benchmark against a build folder and prints its figures. Usage: bench/run.sh [build directory]
set -euo pipefail
build=${1:-build}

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
node "$(dirname "$0")/web/scheduler_tick_bench.mjs" "$(dirname "$0")/../web"
"$(dirname "$0")/../tests/support/run_in_x_session.sh" node "$(dirname "$0")/web/activity_view_bench.mjs" "$build/src/pelliquart" 5
