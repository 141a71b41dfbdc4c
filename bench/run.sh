#!/usr/bin/env bash
# Runs every benchmark against a build folder and prints its figures. Usage: bench/run.sh [build directory]
set -euo pipefail
build=${1:-build}

"$build/bench/json_bench"
xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/capture_bench"
