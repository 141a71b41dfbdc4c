#!/usr/bin/env bash
# Runs the harness as the README shows it and checks its answers, their order, and where the log went.
set -euo pipefail
harness="$1"
data_home=$(mktemp -d)
trap 'rm -rf "$data_home"' EXIT

output=$(printf '%s\n' \
  '{"cmd":"greet","args":{"name":"Ada"}}' \
  '{"cmd":"nope"}' \
  'not json' \
  '{"cmd":"frontend_log","args":{"level":"warn","message":"from the page"},"window":"miniplayer"}' \
  '{"cmd":"log_update_check","args":{"currentVersion":"1"}}' \
  '{"cmd":"start_run","args":{"request":{"sequence":[{"id":"a","name":"A","id":"b","events":[]}],"interval_secs":0}}}' \
  | XDG_DATA_HOME="$data_home" "$harness" 2>/dev/null)

answers=$(grep -v '^{"event":' <<<"$output")
expected='{"ok":"Hello, Ada! You'"'"'ve been greeted from the C++ back end!"}
{"err":"Command nope not found"}
{"err":"harness: input is not a JSON object"}
{"ok":null}
{"err":"command log_update_check missing required key latestVersion"}
{"err":"invalid args `request` for command `start_run`: duplicate field `id`"}'
if [[ "$answers" != "$expected" ]]; then
  printf 'answers differ:\n%s\n--- expected:\n%s\n' "$answers" "$expected" >&2
  exit 1
fi

grep -q '^{"event":"log://log","payload":{"level":"WARN","message":"\[[0-9-]*\]\[[0-9:]*\]\[frontend\]\[WARN\] from the page"}}$' <<<"$output" \
  || { echo "missing the log event of frontend_log" >&2; exit 1; }

log_file="$data_home/com.pelliquart.app/logs/Pelliquart.log"
grep -q '\[pelliquart_lib\]\[INFO\] 🚀 Application starting up$' "$log_file" || { echo "no start-up line in $log_file" >&2; exit 1; }
grep -q '\[pelliquart_lib\]\[INFO\] Greeting user: Ada$' "$log_file" || { echo "no greeting line in $log_file" >&2; exit 1; }
[[ $(stat -c %a "$log_file") == 600 ]] || { echo "log file mode is not 600" >&2; exit 1; }
[[ $(stat -c %a "$data_home/com.pelliquart.app") == 700 ]] || { echo "data folder mode is not 700" >&2; exit 1; }
echo "harness example passed"
