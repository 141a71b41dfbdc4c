#!/usr/bin/env bash
# Lines nested 100,000 levels deep, as a page could send them: each is answered with an error, and the harness
# process lives to answer the next line and to end normally. (Emitted payloads are checked where the window
# shell's event operations are.)
set -euo pipefail
harness="$1"
data_home=$(mktemp -d)
trap 'rm -rf "$data_home"' EXIT

levels=100000
open=$(head -c "$levels" /dev/zero | tr '\0' '[')
close=$(head -c "$levels" /dev/zero | tr '\0' ']')
deep="${open}1${close}"

# One case per line: the command line, then the answer expected for it.
cases=(
  "{\"cmd\":\"save_emergency_data\",\"args\":{\"filename\":\"deep\",\"data\":$deep}}"
  '{"err":"invalid args `data` for command `save_emergency_data`: recursion limit exceeded"}'
  "{\"cmd\":\"frontend_log\",\"args\":{\"level\":\"info\",\"message\":\"m\",\"context\":$deep}}"
  '{"err":"invalid args `context` for command `frontend_log`: recursion limit exceeded"}'
  "{\"cmd\":\"nope\",\"args\":{\"x\":$deep}}"
  '{"err":"Command nope not found"}'
  "$deep"
  '{"err":"harness: input is not a JSON object"}'
  '{"cmd":"greet","args":{"name":"Ada"}}'
  '{"ok":"Hello, Ada! You'"'"'ve been greeted from the C++ back end!"}'
)
input=""
expected=""
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  input+="${cases[i]}"$'\n'
  expected+="${cases[i + 1]}"$'\n'
done

status=0
output=$(printf '%s' "$input" | XDG_DATA_HOME="$data_home" "$harness" 2>"$data_home/stderr") || status=$?
if [[ $status -ne 0 ]]; then
  echo "the harness ended with status $status" >&2
  cat "$data_home/stderr" >&2
  exit 1
fi
answers=$(grep -v '^{"event":' <<<"$output")
if [[ "$answers"$'\n' != "$expected" ]]; then
  printf 'answers differ:\n%s\n--- expected:\n%s' "$answers" "$expected" >&2
  exit 1
fi
echo "deep values passed"
