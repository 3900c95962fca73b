#!/usr/bin/env bash
# Runs the checker on each case under a golden directory and compares its
# standard output, its listing and its exit status with the case's files:
#   args     the command-line arguments, one a line (absent: none)
#   input/   files laid out in the working directory before the run
#   stdout   the expected standard output, byte for byte
#   listing  the expected topicvet.out; absent: it must not exist
#   status   the expected exit status (absent: 0)
# Usage: golden_test.sh TOPICVET GOLDEN_DIR [CASE...]
set -u
bin=$(realpath "$1")
root=$(realpath "$2")
shift 2
cases=("$@")
if [ ${#cases[@]} -eq 0 ]; then
  for d in "$root"/*/; do cases+=("$(basename "$d")"); done
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0 passed=0

fail() {
  echo "FAIL $1: $2"
  failed=$((failed + 1))
}

for name in "${cases[@]}"; do
  dir=$root/$name
  run=$work/$name
  mkdir -p "$run"
  [ -d "$dir/input" ] && cp -R "$dir/input/." "$run/"
  args=()
  [ -f "$dir/args" ] && mapfile -t args <"$dir/args"
  (cd "$run" && "$bin" "${args[@]}" >"$work/$name.stdout" 2>"$work/$name.stderr")
  status=$?
  want_status=0
  [ -f "$dir/status" ] && want_status=$(cat "$dir/status")
  ok=1
  if ! cmp -s "$dir/stdout" "$work/$name.stdout"; then
    fail "$name" "standard output differs"
    diff <(od -c "$dir/stdout") <(od -c "$work/$name.stdout") | head -20
    ok=0
  fi
  if [ -f "$dir/listing" ]; then
    if ! cmp -s "$dir/listing" "$run/topicvet.out"; then
      fail "$name" "topicvet.out differs"
      diff <(od -c "$dir/listing") <(od -c "$run/topicvet.out" 2>&1) | head -20
      ok=0
    fi
  elif [ -e "$run/topicvet.out" ]; then
    fail "$name" "topicvet.out was created"
    ok=0
  fi
  if [ "$status" != "$want_status" ]; then
    fail "$name" "exit status $status, expected $want_status"
    ok=0
  fi
  if [ -s "$work/$name.stderr" ]; then
    fail "$name" "wrote to standard error: $(head -c 200 "$work/$name.stderr")"
    ok=0
  fi
  [ $ok = 1 ] && passed=$((passed + 1))
done

echo "golden: $passed passed, $failed failed"
[ $failed = 0 ]
