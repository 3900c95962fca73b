#!/usr/bin/env bash
# Windows' own rules, through the Windows build under Wine:
#   - arguments and names are UTF-16 and come out as UTF-8, with letters
#     outside any ANSI code page;
#   - one file is one file whatever name reaches it (case, .\);
#   - a listing held open by another program, or read-only, is a failure
#     with the runtime-error line, and the old listing stays;
#   - Ctrl-C (which Wine gives a console program for SIGINT) ends the run
#     with status 255, its listing and temporary gone, a run blocked in a
#     read or a write included;
#   - a listing that is a folder is refused as on Linux;
#   - standard output's CR LF stays two bytes, in a pipe too;
#   - a full disk (a small tmpfs, where this machine lets us mount one) is
#     the runtime-error line with ENOSPC's number, and leaves nothing.
#   - topicvet-ci expands the wildcards of its file operands that cmd.exe
#     passes on, but those in double quotes and in options' values.
# Usage: windows_test.sh TOPICVET TOPICVET_CI HOLD_OPEN_EXE TOPICVET_CI_EXE
set -u -o pipefail
topicvet=$(realpath "$1")
ci=$(realpath "$2")
hold=$(realpath "$3")
ci_exe=$(realpath "$4")
wine=$(dirname "$(realpath "$0")")/wine.sh
work=$(mktemp -d)
trap 'touch "$work/release" 2>/dev/null; exec 8>&- 2>/dev/null
      umount "$work/small" 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0 passed=0

# check NAME COMMAND STATUS STDOUT STDERR: runs COMMAND, compares; "*" is
# anything.
check() {
  local out err status
  out=$(bash -c "$2" 2>err.txt)
  status=$?
  err=$(cat err.txt)
  local ok=1
  [ "$status" = "$3" ] || { echo "FAIL $1: status $status, expected $3"; ok=0; }
  if [ "$4" != "*" ] && [ "$out" != "$4" ]; then
    echo "FAIL $1: standard output: $out"
    echo "  expected: $4"
    ok=0
  fi
  if [ "$5" != "*" ] && [ "$err" != "$5" ]; then
    echo "FAIL $1: standard error: $err"
    echo "  expected: $5"
    ok=0
  fi
  if [ $ok = 1 ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
}

printf '.ENTRY A\r\nsee ~b~B~\r\n.END\r\n.ENTRY B\r\nx\r\n.END\r\n' >good.hlp
export topicvet ci hold wine

# Greek, Cyrillic and Chinese letters: no ANSI code page has all three.
name='Ωμέγα-тест-帮助.hlp'
printf '.ENTRY A\r\nx\r\n.END\r\n' >"$name"
check "a name in UTF-16 comes out as UTF-8" \
  "\"\$topicvet\" '$name' | tr -d '\r' | tail -n 1" 0 \
  "$name(1): WARNING: entry \"A\" defined, but never used" ""
check "and in topicvet-ci's JSON" \
  "\"\$ci\" --format=json '$name' | grep -c '\"file\": \"$name\"'" 0 1 ""

# The listing's own name, in another case or through .\, is the listing.
rm -f topicvet.out
cp good.hlp TOPICVET.OUT
check "the listing in capitals is refused as the input" \
  "\"\$topicvet\" TOPICVET.OUT | tr -d '\r' | tail -n 1" 0 \
  "Runtime error 017 at create topicvet.out (it is the file being checked)." ""
check "and through .\\" \
  "\"\$topicvet\" '.\\TOPICVET.OUT' | tr -d '\r' | tail -n 1" 0 \
  "Runtime error 017 at create topicvet.out (it is the file being checked)." ""
check "and left as it was" "cmp good.hlp TOPICVET.OUT" 0 "" ""
rm TOPICVET.OUT

# Held open by another program: Windows will not replace it (Wine has no
# POSIX rename, FileRenameInfoEx, and MoveFileEx refuses a file in use,
# whatever sharing its holder allows).
for share in 0 7; do
  printf 'old\r\n' >topicvet.out
  rm -f release held.txt
  "$wine" "$hold" topicvet.out "$share" release </dev/null >held.txt 2>&1 &
  for _ in $(seq 100); do grep -q held held.txt && break; sleep 0.1; done
  check "a listing held open (sharing $share) fails the rename" \
    "\"\$topicvet\" good.hlp | tr -d '\r' | tail -n 1; exit \${PIPESTATUS[0]}" 13 \
    "Runtime error 013 at rename topicvet.out (Permission denied)." ""
  touch release
  wait
  rm release
  check "and the old listing stays, with no temporary beside it" \
    "tr -d '\r' <topicvet.out; ls -A | grep -c '^\\.topicvet\\.out\\.'" 1 \
    "old
0" ""
done

# A read-only listing (Windows' attribute; Wine's view of a file without
# write permission) stays as it is.
printf 'old\r\n' >topicvet.out
chmod a-w topicvet.out
check "a read-only listing is not replaced" \
  "\"\$topicvet\" good.hlp | tr -d '\r' | tail -n 1; exit \${PIPESTATUS[0]}" 13 \
  "Runtime error 013 at create topicvet.out (Permission denied)." ""
chmod u+w topicvet.out
rm -f topicvet.out

# CR LF stays two bytes through a pipe.
check "standard output keeps CR LF as two bytes" \
  "\"\$topicvet\" good.hlp | od -An -c | tr -s ' ' | grep -c '\\\\r \\\\r'" 1 0 ""

# Ctrl-C: the input is a pipe, so the run waits for its next line when the
# request comes, and sees it there.
rm -f in.hlp topicvet.out && mkfifo in.hlp
("$topicvet" in.hlp >ctrl-out.txt 2>ctrl-err.txt; echo $? >ctrl-status.txt) &
runner=$!
exec 8>in.hlp
printf '.ENTRY A\r\nline\r\n' >&8
for _ in $(seq 100); do pgrep -f 'topicvet.exe in.hlp' >/dev/null && break; sleep 0.1; done
sleep 1
pkill -INT -f 'topicvet.exe in.hlp'
sleep 0.5
printf 'more\r\n' >&8
exec 8>&-
wait "$runner"
check "Ctrl-C ends the run with status 255 and leaves no listing" \
  "cat ctrl-status.txt ctrl-out.txt ctrl-err.txt; ls -A | grep -c 'topicvet\\.out'" 1 \
  "255
0" ""

# A stop request while the run is blocked for good: in a read of a pipe
# that gets no more, and in a write of a small source's report to a pipe
# nobody reads. Each must end the run within two seconds, as on Linux.
stopped_within() {
  local pattern=$1 status_file=$2
  for _ in $(seq 100); do pgrep -f "$pattern" >/dev/null && break; sleep 0.1; done
  sleep 1
  pkill -INT -f "$pattern"
  for _ in $(seq 20); do [ -s "$status_file" ] && return 0; sleep 0.1; done
  pkill -KILL -f "$pattern"
  return 1
}
rm -f in.hlp topicvet.out blocked-status.txt && mkfifo in.hlp
("$topicvet" in.hlp >/dev/null 2>&1; echo $? >blocked-status.txt) &
exec 8>in.hlp
printf '.ENTRY A\r\nline\r\n' >&8
stopped_within 'topicvet.exe in.hlp' blocked-status.txt
exec 8>&-
wait
check "Ctrl-C ends a read that waits for more" \
  "cat blocked-status.txt; ls -A | grep -c 'topicvet\\.out'" 1 "255
0" ""
rm -f in.hlp blocked-status.txt
{ printf '.ENTRY A\r\n'; for _ in $(seq 60000); do printf '.x\r\n'; done
  printf '.END\r\n'; } >small.hlp
mkfifo full
("$topicvet" small.hlp >full 2>/dev/null; echo $? >blocked-status.txt) &
exec 9<full
stopped_within 'topicvet.exe small.hlp' blocked-status.txt
exec 9<&-
wait
check "Ctrl-C ends a write to a full pipe" \
  "cat blocked-status.txt; ls -A | grep -c 'topicvet\\.out'" 1 "255
0" ""
rm -f full small.hlp blocked-status.txt

# '\' parts a path as '/' does, and every report, baseline and URI writes
# '/'; a baseline names one file however its name is spelt.
mkdir -p sub
printf '.ENTRY A\r\nx\r\n.END\r\n' >sub/t.hlp
check "a name with '\\' is reported with '/'" \
  "\"\$ci\" '.\\sub\\t.hlp'" 1 \
  'sub/t.hlp(1): WARNING: entry "A" defined, but never used' ""
check "and so is its SARIF URI" \
  "\"\$ci\" --format=sarif 'sub\\t.hlp' | grep -o '\"uri\": \"[^\"]*t.hlp\"'" 0 \
  '"uri": "sub/t.hlp"' ""
check "a baseline written with '\\' accepts the name with '/' in capitals" \
  "\"\$ci\" --write-baseline=t.base 'sub\\t.hlp' >/dev/null &&
   grep -c '^sub/t.hlp: ' t.base && \"\$ci\" --ignore=t.base SUB/T.HLP" 0 "1" ""
printf '# Messages that topicvet-ci accepts, one a line: FILE: MESSAGE.\n"sub\\\\t.hlp": WARNING: entry "A" defined, but never used\n' >old.base
check "and an old baseline line quoted with '\\\\' still matches" \
  "\"\$ci\" --ignore=old.base sub/t.hlp" 0 "" ""

# cmd.exe passes wildcards on as typed, quotes and all: a batch file holds
# the very command line. The names come sorted without regard to case;
# quoted, matching nothing, or an option's value, a pattern stays as it is.
mkdir wild
printf '.ENTRY A\r\nx\r\n.END\r\n' >wild/b.hlp
cp wild/b.hlp wild/A.hlp
cp wild/b.hlp wild/c.txt
# run_cmd LINE: topicvet-ci's command line LINE run by cmd.exe here, its
# standard error after its output, CR LF made LF.
run_cmd() {
  printf '@Z:%s %s\r\n' "${ci_exe//\//\\}" "$1" >run.bat
  "$wine" cmd /c run.bat 2>&1 | tr -d '\r'
  rm -f run.bat
}
export ci_exe
export -f run_cmd
check "cmd.exe's *.HLP is each file it matches, in order of names" \
  "cd wild && run_cmd '*.HLP'" 0 \
  'A.hlp(1): WARNING: entry "A" defined, but never used
b.hlp(1): WARNING: entry "A" defined, but never used' ""
check "a pattern in a folder keeps its folder" \
  "run_cmd 'wild\\?.hlp'" 0 \
  'wild/A.hlp(1): WARNING: entry "A" defined, but never used
wild/b.hlp(1): WARNING: entry "A" defined, but never used' ""
check "an option's value stays as typed" \
  "cd wild && run_cmd '--ignore=*.base b.hlp'" 0 \
  "topicvet-ci: cannot read the baseline '*.base'" ""
check "and so do a quoted pattern and one that matches nothing" \
  "cd wild && run_cmd '\"*.hlp\" none?.hlp'" 0 \
  "*.hlp: Cannot open the file '*.hlp' for reading
none?.hlp: Cannot open the file 'none?.hlp' for reading" ""

# The Windows build draws no pictures, and says what it offers instead.
check "--format=svg says the build draws no pictures" \
  "\"\$ci\" --format=svg good.hlp" 2 "" \
  "topicvet-ci: the build for Windows draws no pictures: --format=dot writes the graph, for Graphviz's dot to draw"

# A reader that stops early is a broken pipe, as on Linux: status 32.
{ printf '.ENTRY A\r\n'; yes '.bad' | head -n 20000 | sed 's/$/\r/'
  printf '.END\r\n'; } >noisy.hlp
check "a reader of standard output that goes is a broken pipe" \
  "\"\$topicvet\" noisy.hlp 2>noisy.err | head -n 1 >/dev/null;
   echo \${PIPESTATUS[0]}; tr -d '\r' <noisy.err" 0 \
  "32
Runtime error 032 at write standard output (Broken pipe)." ""

# A listing that is a folder is refused as on Linux.
mkdir topicvet.out
check "a listing that is a folder" \
  "\"\$topicvet\" good.hlp | tr -d '\r' | tail -n 1; exit \${PIPESTATUS[0]}" 21 \
  "Runtime error 021 at create topicvet.out (Is a directory)." ""
rmdir topicvet.out

# A full disk: a tmpfs of 64 KiB that the source and a filler fill, so that
# the listing's first write fails as on Linux.
mkdir small
if mount -t tmpfs -o size=64k tmpfs small 2>/dev/null; then
  head -c 40000 /dev/zero | tr '\0' 'x' | fold -w 60 | sed 's/$/\r/' |
    { printf '.ENTRY A\r\n'; cat; } >small/in.hlp
  head -c 1048576 /dev/zero >small/fill 2>/dev/null
  check "a full disk is the runtime-error line, and leaves no temporary" \
    "cd small && \"\$topicvet\" in.hlp | tr -d '\r' | tail -n 1; s=\${PIPESTATUS[0]}; ls -A | tr '\n' ' '; exit \$s" \
    28 "Runtime error 028 at write topicvet.out (No space left on device).
fill in.hlp " ""
  umount small
elif [ "${TOPICVET_REQUIRE_TOOLS:-}" = 1 ]; then
  echo "FAIL a full disk: cannot mount a small tmpfs here"
  failed=$((failed + 1))
else
  echo "note: cannot mount a small tmpfs here; the full disk is not tried"
fi

echo "windows: $passed passed, $failed failed"
[ $failed = 0 ]
