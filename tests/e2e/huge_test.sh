#!/usr/bin/env bash
# Huge and hostile inputs through the real binary: each run finishes with the
# right figures, in fixed memory, and in time that grows with the input.
# Usage: huge_test.sh TOPICVET MAKE_CORPUS
set -u
bin=$(realpath "$1")
corpus=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0 passed=0
max_kib=8192

fail() {
  failed=$((failed + 1))
  echo "FAIL $1: $2"
}

# Runs the checker on $2 and checks that every summary line in $3.. appears.
# Leaves the user CPU time of the run in ms in $ms: the checker's own work.
# Wall and system time of a large run are mostly the kernel's, which holds
# back and reclaims for a writer once the listing outgrows the page cache.
run() {
  local name=$1 file=$2 kib user line ok=1
  shift 2
  /usr/bin/time -f '%M %U' -o rss "$bin" "$file" >out 2>err
  local status=$?
  read -r kib user < <(tail -n 1 rss)
  ms=$(awk -v u="$user" 'BEGIN { printf "%d", u * 1000 }')
  [ $status = 0 ] || { fail "$name" "exit status $status"; ok=0; }
  [ ! -s err ] || { fail "$name" "standard error: $(head -c 300 err)"; ok=0; }
  [ "$kib" -le $max_kib ] || { fail "$name" "peak memory ${kib} KiB"; ok=0; }
  for line in "$@"; do
    grep -qaxF -- "$line"$'\r' out || { fail "$name" "no line '$line'"; ok=0; }
  done
  [ $ok = 1 ] && passed=$((passed + 1))
  echo "$name: ${ms} ms of user CPU, ${kib} KiB"
}

lines_of() {  # the input's line count by the DOS line model, independently
  perl -0777 -ne 's/\x1a.*//s; my @l = split /\r\n?/, $_, -1;
    print scalar(@l) - 1 + (length($l[-1]) > 0 ? 1 : 0)' "$1"
}

# A file of 100,000 lines: line numbers past 32,767 are right.
{ printf '.ENTRY A\r\n'
  yes text | head -n 99998 | sed 's/$/\r/'
  printf '.bad\r\n.END\r\n'; } >many.hlp
run "100,000 lines" many.hlp "many.hlp(100000): Bad command: .bad" \
  "Total number of lines........100001" "Total number of text lines...99998"

# 5,000 distinct topics, each defined and each linked from the one before.
awk 'BEGIN { for (i = 0; i < 5000; i++)
  printf ".ENTRY T%d\r\nsee ~next~T%d~\r\n.END\r\n", i, (i + 1) % 5000 }' >topics.hlp
run "5,000 topics" topics.hlp "Total number of help entries.5000" \
  "Total number of help pages...5000"
grep -qa "ERROR\|WARNING" out && fail "5,000 topics" "a topic was reported"

# One line of 50 MB: it is cut to 255 bytes.
head -c 50000000 /dev/zero | tr '\0' 'a' >long.hlp
run "a 50 MB line" long.hlp "Total number of lines........1" \
  "Maximun line width...........255" "long.hlp(1): text out side an ENTRY"

head -c 5000000 /dev/zero | tr '\0' '\r' >cr.hlp
run "only CR bytes" cr.hlp "Total number of lines........5000000" \
  "Total number of text lines...5000000" "Maximun line width...........0"

head -c 5000000 /dev/zero | tr '\0' '\n' >lf.hlp
run "only LF bytes" lf.hlp "Total number of lines........1" \
  "Maximun line width...........255"

# 255 kept tildes are 85 links to the empty name.
head -c 5000000 /dev/zero | tr '\0' '~' >tildes.hlp
run "only tildes" tildes.hlp "Total number of lines........1" \
  "Maximun line width...........0" "Total number of help entries.1"

"$corpus" random 20000000 >random.hlp
run "random bytes" random.hlp "Total number of lines........$(lines_of random.hlp)"

# A large realistic source: figures right, memory flat, time linear.
"$corpus" realistic 100000000 >r100.hlp
run "100 MB" r100.hlp "Total number of lines........$(lines_of r100.hlp)"
small_ms=$ms
free_kib=$(df -k --output=avail . | tail -n 1)
if [ "$free_kib" -gt 4000000 ]; then
  "$corpus" realistic 1000000000 >r1000.hlp
  run "1 GB" r1000.hlp "Total number of lines........$(tr -dc '\r' <r1000.hlp | wc -c)"
  # Ten times the input may take ten times as long, and not much more.
  if [ $ms -gt $(( small_ms * 10 * 2 + 2000 )) ]; then
    fail "1 GB" "${ms} ms of user CPU against ${small_ms} ms for a tenth of it"
  fi
else
  echo "1 GB: not run, only $free_kib KiB free here"
fi

echo "huge: $passed passed, $failed failed"
[ $failed = 0 ]
