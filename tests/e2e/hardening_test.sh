#!/usr/bin/env bash
# Hostile setups through the real binary: what a run writes, where, and how
# it ends when its descriptors, files, limits and signals are not the usual
# ones. Each case runs in a directory of its own that holds the help source
# f.hlp and, unless the case's setup says otherwise, no listing.
# Usage: hardening_test.sh TOPICVET MAKE_CORPUS
set -u
bin=$(realpath "$1")
corpus=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0 passed=0

source_bytes='.ENTRY A\r\nSee ~b~B~.\r\n.bad\r\n.END\r\n'
listing_bytes='---------------------A-------------f.hlp(1)\r\nSee b.\r\n'
stdout_bytes=$(printf '%s' 'f.hlp(3): Bad command: .bad\r\n\r\n' \
  'Total number of lines........4\r\nMaximun line width...........6\r\n' \
  'Total number of text lines...1\r\nTotal number of help entries.2\r\n' \
  'Total number of help pages...1\r\n\r\n' \
  '** Error: File contains undefined entries\r\n' \
  'f.hlp(1): WARNING: entry "A" defined, but never used\r\n' \
  'f.hlp(2): ERROR: Undefined entry "B"\r\n')
old_listing='OLD LISTING\r\n'
e017='Runtime error 017 at write standard output'

stats() {  # the summary's figures: lines, width, text lines, entries, pages
  printf '%s' "\r\nTotal number of lines........$1\r\nMaximun line width...........$2\r\n" \
    "Total number of text lines...$3\r\nTotal number of help entries.$4\r\n" \
    "Total number of help pages...$5\r\n\r\n"
}

# Runs the checker on a FIFO that stays open, sends it signal $1 $2 times
# while it waits for more input, then closes the FIFO. Anything after the
# count runs the checker, as a prefix (`env --ignore-signal=INT`).
stop_with() {
  local signal=$1 times=$2 pid n
  shift 2
  mkfifo pipe
  # A subshell, since bash has a plain background command ignore SIGINT.
  (exec "$@" "$bin" pipe >out 2>err) &
  pid=$!
  exec 3>pipe
  printf '.ENTRY A\r\n.bad\r\n' >&3
  sleep 0.3
  for ((n = 0; n < times; n++)); do kill -s "$signal" $pid; done
  sleep 0.2
  exec 3>&-
  for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -KILL $pid 2>/dev/null
  wait $pid
}
found='pipe(2): Bad command: .bad\r\n'

# The table: one row a case, as
#   row NAME SETUP COMMAND STATUS STDOUT STDERR LISTING
# SETUP and COMMAND run in the case's directory; COMMAND sends standard
# output to ./out and standard error to ./err, or to where the case says.
# STDOUT, STDERR and LISTING are printf formats; an STDOUT of "*" is not
# compared; a LISTING of "-" must not exist, "*" is not compared, and "OLD"
# is the old listing, unchanged. After every case, f.hlp must hold what it
# held, and no temporary listing may be left.
names=() setups=() commands=() statuses=() outs=() errs=() listings=()
row() {
  names+=("$1") setups+=("$2") commands+=("$3") statuses+=("$4")
  outs+=("$5") errs+=("$6") listings+=("$7")
}

row "standard output appended to the input" "" \
  "$bin f.hlp >>f.hlp 2>err" 17 "*" "$e017 (it is the file being checked).\r\n" -
row "standard output opened on the input for writing" "" \
  "$bin f.hlp 1<>f.hlp 2>err" 17 "*" "$e017 (it is the file being checked).\r\n" -
row "standard output appended to the listing" "printf '$old_listing' >topicvet.out" \
  "$bin f.hlp >>topicvet.out 2>err" 17 "*" "$e017 (it is the listing).\r\n" OLD
row "standard output and the listing both /dev/null" "ln -s /dev/null topicvet.out" \
  "$bin f.hlp >/dev/null 2>err" 0 "" "" "*"
row "standard input and output closed" "" \
  "$bin f.hlp <&- >&- 2>err" 0 "" "" "$listing_bytes"
row "every standard descriptor closed" "" \
  "$bin f.hlp <&- >&- 2>&-" 0 "" "" "$listing_bytes"
row "a read failure keeps the old listing" "printf '$old_listing' >topicvet.out" \
  "$bin /proc/self/mem >out 2>err" 5 \
  "Runtime error 005 at read /proc/self/mem (Input/output error).\r\n" "" OLD
row "a file size limit is a write failure, and keeps the old listing" \
  "printf '$old_listing' >topicvet.out
   { printf '.ENTRY A\r\n'; yes 'a plain line of help text' | head -n 400 | sed 's/\$/\r/'
     printf '.END\r\n'; } >big.hlp" \
  "(ulimit -f 1; $bin big.hlp >out 2>err)" 27 \
  "Runtime error 027 at write topicvet.out (File too large).\r\n" "" OLD
row "the old listing's mode is kept" \
  "printf '$old_listing' >topicvet.out; chmod 640 topicvet.out" \
  "$bin f.hlp >out 2>err; stat -c %a topicvet.out >>out" 0 \
  "${stdout_bytes}640\n" "" "$listing_bytes"
row "a new listing has the umask's mode" "" \
  "(umask 027; $bin f.hlp >out 2>err); stat -c %a topicvet.out >>out" 0 \
  "${stdout_bytes}640\n" "" "$listing_bytes"
row "a symbolic link is written through" \
  "printf '$old_listing' >target; ln -s target topicvet.out" \
  "$bin f.hlp >out 2>err; [ -L topicvet.out ] && cat target >>out" 0 \
  "$stdout_bytes$listing_bytes" "" "$listing_bytes"
row "a file of two links is written through" \
  "printf '$old_listing' >topicvet.out; ln topicvet.out other" \
  "$bin f.hlp >out 2>err; cat other >>out" 0 \
  "$stdout_bytes$listing_bytes" "" "$listing_bytes"
row "a listing whose status cannot be read" "ln -s topicvet.out topicvet.out" \
  "$bin f.hlp >out 2>err" 40 \
  "Runtime error 040 at stat topicvet.out (Too many levels of symbolic links).\r\n" "" "*"
row "quoted control bytes forge no line and steer no terminal" \
  "printf '.x\nsrc/main.c(42): error: forged\r\n.\033[2J\r\n' >g.hlp" \
  "$bin g.hlp >out 2>err" 0 \
  "g.hlp(1): Bad command: .x^Jsrc/main.c(42): error: forged\r\ng.hlp(2): Bad command: .^[[2J\r\n$(stats 2 0 0 0 0)" \
  "" "*"
row "a file name with control bytes" "" \
  "$bin \"\$(printf 'a\nb\033.hlp')\" >out 2>err" 0 \
  "Cannot open the file 'a^Jb^[.hlp' for reading\r\n" "" -
row "a non-blocking standard output is waited for" \
  "{ printf '.ENTRY A\r\n'; yes '.bad' | head -n 30000 | sed 's/\$/\r/'; printf '.END\r\n'; } >noisy.hlp" \
  "perl -MFcntl -e 'fcntl(STDOUT, F_SETFL, fcntl(STDOUT, F_GETFL, 0) | O_NONBLOCK); exec @ARGV' \
     $bin noisy.hlp 2>err | (sleep 0.5; wc -l >out); st=\${PIPESTATUS[0]}; (exit \$st)" 0 \
  "30009\n" "" "*"
row "Ctrl-C keeps the old listing and the messages found" \
  "printf '$old_listing' >topicvet.out" "stop_with INT 1" 255 "$found" "" OLD
row "a second Ctrl-C ends the run at once" "printf '$old_listing' >topicvet.out" \
  "stop_with INT 2" 255 "*" "" OLD
row "SIGTERM keeps the old listing, and ends the run by the signal" \
  "printf '$old_listing' >topicvet.out" "stop_with TERM 1" 143 "$found" "" OLD
row "a Ctrl-C that the parent ignored stays ignored" "" \
  "stop_with INT 1 env --ignore-signal=INT" 0 \
  "${found}Unexpected End Of File (Missing .END)\r\n$(stats 2 0 0 1 0)pipe(1): WARNING: entry \"A\" defined, but never used\r\n" \
  "" "---------------------A-------------pipe(1)\r\n"
row "running out of memory is reported, and keeps the old listing" \
  "printf '$old_listing' >topicvet.out; $corpus topics 2000000 >t.hlp" \
  "(ulimit -v 60000; $bin t.hlp >out 2>err)" 12 \
  "Runtime error 012 at allocate memory (Cannot allocate memory).\r\n" "" OLD
row "two runs in one directory leave one whole listing" \
  "$corpus realistic 3000000 >a.hlp; $corpus links 3000000 >b.hlp
   mkdir ref; cp a.hlp b.hlp ref/
   (cd ref && $bin a.hlp >/dev/null && mv topicvet.out a &&
     $bin b.hlp >/dev/null && mv topicvet.out b)" \
  "$bin a.hlp >/dev/null 2>err & $bin b.hlp >/dev/null 2>>err; wait
   { cmp -s topicvet.out ref/a || cmp -s topicvet.out ref/b; } && echo whole >out" 0 \
  "whole\n" "" "*"
row "names made to collide under the fixed hash take linear time" \
  "$corpus flood 400000 >flood.hlp" \
  "timeout 60 $bin flood.hlp >/dev/null 2>err" 0 "" "" "*"
row "a million topics take at most 48 bytes each" \
  "$corpus topics 1000000 >t.hlp" \
  "/usr/bin/time -f %M -o many $bin t.hlp >/dev/null 2>err
   /usr/bin/time -f %M -o none $bin /dev/null >/dev/null 2>>err
   awk -v m=\"\$(tail -n 1 many)\" -v n=\"\$(tail -n 1 none)\" \
     'BEGIN { b = (m - n) * 1024 / 1000000; if (b <= 48) print \"ok\"; else print b }' >out" 0 \
  "ok\n" "" "*"

fail() {
  failed=$((failed + 1))
  echo "FAIL $1: $2"
}

run_case() {  # index
  local k=$1 name=${names[$1]} dir=$work/case$1 ok=1 status
  mkdir "$dir"
  (
    cd "$dir" || exit 1
    printf %b "$source_bytes" >f.hlp
    eval "${setups[$k]}"
    : >out
    : >err
    eval "${commands[$k]}"
    echo $? >status
  )
  status=$(cat "$dir/status")
  [ "$status" = "${statuses[$k]}" ] ||
    { fail "$name" "exit status $status, expected ${statuses[$k]}"; ok=0; }
  if [ "${outs[$k]}" != "*" ]; then
    printf %b "${outs[$k]}" >"$dir/want.out"
    if ! cmp -s "$dir/want.out" "$dir/out"; then
      fail "$name" "standard output differs"
      diff <(od -c "$dir/want.out") <(od -c "$dir/out") | head -10
      ok=0
    fi
  fi
  printf %b "${errs[$k]}" >"$dir/want.err"
  if ! cmp -s "$dir/want.err" "$dir/err"; then
    fail "$name" "standard error: $(od -c "$dir/err" | head -3)"
    ok=0
  fi
  case ${listings[$k]} in
    -) [ ! -e "$dir/topicvet.out" ] || { fail "$name" "a listing was made"; ok=0; } ;;
    "*") ;;
    OLD) printf %b "$old_listing" | cmp -s - "$dir/topicvet.out" ||
           { fail "$name" "the old listing was changed"; ok=0; } ;;
    *) printf %b "${listings[$k]}" | cmp -s - "$dir/topicvet.out" ||
         { fail "$name" "the listing differs"; ok=0; } ;;
  esac
  printf %b "$source_bytes" | cmp -s - "$dir/f.hlp" ||
    { fail "$name" "the input was changed"; ok=0; }
  if find "$dir" -name '.topicvet.out.*' | grep -q .; then
    fail "$name" "a temporary listing was left"
    ok=0
  fi
  [ $ok = 1 ] && passed=$((passed + 1))
}

for k in "${!names[@]}"; do run_case "$k"; done

echo "hardening: $passed passed, $failed failed"
[ $failed = 0 ]
