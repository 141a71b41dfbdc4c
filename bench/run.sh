#!/usr/bin/env bash
# Runs every benchmark against a build folder and prints its figures.
set -euo pipefail
build=${1:-build}

"$build/bench/json_bench"
"$build/bench/dispatcher_bench"
