#!/usr/bin/env bash
# I/O failures and Ctrl-C through the real binary: the runtime-error line is
# the last thing written, the exit status is its number, and the input is
# never changed.
# Usage: faults_test.sh TOPICVET
set -u
bin=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0 passed=0

printf '.ENTRY A\r\nSee ~b~B~.\r\n.bad\r\n.END\r\n' >input.hlp
sum=$(cksum <input.hlp)

check() {  # name, expected status, actual status, expected text, actual text
  if [ "$2" = "$3" ] && [ "$4" = "$5" ] && [ "$sum" = "$(cksum <input.hlp)" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $1: status $3 (expected $2)"
    echo "  got:      $(printf '%q' "$5")"
    echo "  expected: $(printf '%q' "$4")"
  fi
}

# Standard output is full: the report goes to standard error.
"$bin" input.hlp >/dev/full 2>err
status=$?
printf 'Runtime error 028 at write standard output (No space left on device).\r\n' >want
check "standard output full" 28 $status "$(od -An -c want)" "$(od -An -c err)"

# Standard output is a pipe whose reader has gone: the report goes to
# standard error. The source has more output than the pipe holds, so a write
# fails whenever the reader ends.
{ printf '.ENTRY A\r\n'; yes '.bad' | head -n 20000 | sed 's/$/\r/'
  printf '.END\r\n'; } >noisy.hlp
"$bin" noisy.hlp 2>err | true
status=${PIPESTATUS[0]}
printf 'Runtime error 032 at write standard output (Broken pipe).\r\n' >want
check "reader of standard output gone" 32 $status "$(od -An -c want)" "$(od -An -c err)"

# Runs the checker in ./case on the input; compares its standard output.
run_case() {  # name, expected status, expected stdout file; runs in ./case
  local name=$1 want=$2 expect=$3 status
  (cd case && "$bin" ../input.hlp >../out 2>../err)
  status=$?
  check "$name" "$want" "$status" "$(od -An -c "$expect")" "$(od -An -c out)"
  if [ -s err ]; then
    failed=$((failed + 1))
    echo "FAIL $name: wrote to standard error: $(cat err)"
  fi
}

# The listing's writes fail: messages found so far, then the report, and no
# summary.
mkdir case && ln -s /dev/full case/topicvet.out
printf 'input.hlp(3): Bad command: .bad\r\n' >want
printf 'Runtime error 028 at write topicvet.out (No space left on device).\r\n' >>want
sed -i 's|input.hlp(3)|../input.hlp(3)|' want
run_case "listing on a full device" 28 want
rm -rf case

# The listing cannot be created.
mkdir -p case/topicvet.out
printf 'Runtime error 021 at create topicvet.out (Is a directory).\r\n' >want
run_case "listing cannot be created" 21 want
rm -rf case

# The input cannot be read after it was opened.
mkdir case
(cd case && "$bin" /proc/self/mem >../out 2>../err)
status=$?
printf 'Runtime error 005 at read /proc/self/mem (Input/output error).\r\n' >want
check "input cannot be read" 5 $status "$(od -An -c want)" "$(od -An -c out)"
rm -rf case

# Ctrl-C: status 255 and no message of its own; the messages found before
# it are kept, since standard output is a file. The input is a pipe that
# stays open, so the run is still reading when the interrupt comes.
mkfifo pipe
mkdir case
(cd case && exec "$bin" ../pipe >../out 2>../err) &
pid=$!
# Opening the pipe's writing end waits for the run to open its reading end,
# which it does after it has set up its handling of Ctrl-C.
exec 3>pipe
printf '.ENTRY A\r\n.bad\r\n' >&3
sleep 0.2
kill -INT $pid
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -KILL $pid 2>/dev/null
wait $pid
status=$?
exec 3>&-
printf '../pipe(2): Bad command: .bad\r\n' >want
check "Ctrl-C" 255 $status "$(od -An -c want)" "$(cat out err | od -An -c)"

echo "faults: $passed passed, $failed failed"
[ $failed = 0 ]
