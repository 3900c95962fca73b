#!/usr/bin/env bash
# Graphviz's library keeps state of the process behind its contexts: two
# SVGs in one topicvet-ci run, and a preview's rebuilds in one topicvet-html
# run, read no freed memory. Under the sanitizers when the build has them
# (with leaks not counted: Graphviz and fontconfig keep their caches to the
# end of the process), under valgrind otherwise.
# Usage: graph_memory_test.sh SANITIZED(0/1) TOPICVET_CI [TOPICVET_HTML]
set -u
sanitized=$1
ci=$(realpath "$2")
html=${3:+$(realpath "$3")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0 passed=0
result() {  # name, ok (0/1), detail
  if [ "$2" = 0 ]; then passed=$((passed + 1)); else
    failed=$((failed + 1))
    echo "FAIL $1: $3"
  fi
}
if [ "$sanitized" = 1 ]; then
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=0
  checked=()
else
  command -v valgrind >/dev/null || { echo "valgrind is missing"; exit 77; }
  checked=(valgrind -q --error-exitcode=99 --leak-check=no)
fi

printf '.ENTRY A\r\n~b~B~ & ~c~C~\r\n.END\r\n.ENTRY B\r\n~a~A~\r\n.END\r\n' >a.hlp
printf '.ENTRY C\r\n~d~D~\r\n.END\r\n.ENTRY D\r\n~c~C~\r\n.END\r\n' >b.hlp
"${checked[@]}" "$ci" --format=svg -o out a.hlp b.hlp >ci.out 2>ci.err
status=$?
result "two layouts in one topicvet-ci run" \
  "$([ $status -le 1 ] && [ -s out/a.hlp.svg ] && [ -s out/b.hlp.svg ]; echo $?)" \
  "status $status: $(head -20 ci.err)"

if [ -n "$html" ]; then
  "${checked[@]}" "$html" --serve a.hlp >serve.out 2>serve.err &
  pid=$!
  for _ in $(seq 100); do grep -q '^http' serve.out && break; sleep 0.1; done
  # Three saves, each a rebuild with its graph page.
  for n in 1 2 3; do
    printf '.ENTRY A\r\n~b~B~ %s\r\n.END\r\n.ENTRY B\r\n~a~A~\r\n.END\r\n' $n >a.hlp.new
    mv a.hlp.new a.hlp
    for _ in $(seq 100); do
      [ "$(grep -c '^topicvet-html: rebuilt' serve.err)" -ge $n ] && break
      sleep 0.1
    done
  done
  rebuilt=$(grep -c '^topicvet-html: rebuilt' serve.err)
  kill -TERM $pid
  wait $pid
  status=$?
  result "a preview's rebuilds in one topicvet-html run" \
    "$([ $status = 0 ] && [ "$rebuilt" = 3 ]; echo $?)" \
    "status $status, $rebuilt rebuilds: $(head -20 serve.err)"
fi

echo "graph-memory: $passed passed, $failed failed"
[ $failed = 0 ]
