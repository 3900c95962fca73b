#!/usr/bin/env bash
# topicvet-ci through the binaries: its text report is topicvet's messages,
# its exit status says whether any file has one, and its JSON, GitHub and
# baseline forms hold what they should.
# Usage: ci_test.sh TOPICVET TOPICVET_CI GOLDEN_DIR
set -u -o pipefail
topicvet=$(realpath "$1")
ci=$(realpath "$2")
golden=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0 passed=0

fail() {
  failed=$((failed + 1))
  echo "FAIL $1: $2"
}
pass() { passed=$((passed + 1)); }

# The text report equals topicvet's standard output on every golden case
# that checks one file in the ordinary way, once CR LF is LF, the summary's
# empty and statistics lines are gone, and each message without a line
# begins with the file's name.
for dir in "$golden"/*/; do
  name=$(basename "$dir")
  mapfile -t args <"$dir/args" 2>/dev/null || args=()
  [ ${#args[@]} = 1 ] && [ ! -f "$dir/status" ] || continue
  mkdir "g-$name"
  [ -d "$dir/input" ] && cp -R "$dir/input/." "g-$name/"
  (cd "g-$name" && "$topicvet" "${args[@]}" >../want.raw 2>/dev/null)
  tr -d '\r' <want.raw |
    grep -vE '^(|Total number of (lines|text lines|help entries|help pages)\.+[0-9]+|Maximun line width\.+[0-9]+)$' |
    NAME=${args[0]} perl -pe '$_ = "$ENV{NAME}: $_" unless /^\Q$ENV{NAME}\E\(\d+\): /' >want
  (cd "g-$name" && "$ci" "${args[@]}" >../got 2>/dev/null)
  if cmp -s want got; then pass; else
    fail "text report on golden case $name" "differs from topicvet's messages"
    diff want got | head -5
  fi
done

printf '.ENTRY A\r\nSee ~a~A~.\r\n.END\r\n' >clean.hlp
printf '.ENTRY A\r\nSee ~b~B~.\r\n.bad\r\n.END\r\n' >bad.hlp

# Exit statuses, and what goes where: rows of name, command, status, and the
# text that standard output and standard error must hold ("*": anything).
check() {  # name, command, status, stdout, stderr
  local status
  eval "$2" >out 2>err
  status=$?
  local ok=1
  [ "$3" = "*" ] || [ "$status" = "$3" ] ||
    { fail "$1" "exit status $status, expected $3"; ok=0; }
  if [ "$4" != "*" ] && [ "$(cat out)" != "$(printf '%b' "$4")" ]; then
    fail "$1" "standard output: $(head -c 300 out)"
    ok=0
  fi
  if [ "$5" != "*" ] && [ "$(cat err)" != "$(printf '%b' "$5")" ]; then
    fail "$1" "standard error: $(head -c 300 err)"
    ok=0
  fi
  [ $ok = 1 ] && pass
}
bad_text='bad.hlp(3): Bad command: .bad\nbad.hlp: ** Error: File contains undefined entries\nbad.hlp(1): WARNING: entry "A" defined, but never used\nbad.hlp(2): ERROR: Undefined entry "B"'
check "a clean file" "$ci clean.hlp" 0 "" ""
check "a file with messages" "$ci clean.hlp bad.hlp" 1 "$bad_text" ""
check "a missing file wins, and the others are still checked" \
  "$ci missing.hlp bad.hlp" 2 "missing.hlp: Cannot open the file 'missing.hlp' for reading\n$bad_text" ""
check "standard input, as '-'" "$ci - <bad.hlp" 1 "${bad_text//bad.hlp/-}" ""
check "under the name --stdin-name gives it" \
  "$ci --stdin-name=bad.hlp - <bad.hlp" 1 "$bad_text" ""
printf '.ENTRY A\r\n\tx\r\n.END\r\n' >tab.hlp
check "and its fixes as a diff" \
  "$ci --diff --stdin-name=tab.hlp - <tab.hlp >diff.txt; head -n 2 diff.txt" 0 \
  "--- a/tab.hlp\n+++ b/tab.hlp" "*"
check "but never fixed in place" "$ci --fix - <bad.hlp" 2 "" "*"
check "nor named twice" "$ci - - <bad.hlp" 2 "" "*"
cp bad.hlp ./-
check "a file named - is ./-" "$ci ./-" 1 "${bad_text//bad.hlp/./-}" ""
rm ./-
check "no file" "$ci" 2 "" \
  "topicvet-ci: missing file operand\nTry 'topicvet-ci --help' for more information."
check "an unknown format" "$ci --format=xml bad.hlp" 2 "" "*"
check "an unknown encoding" "$ci --encoding=no-such bad.hlp" 2 "" "*"
check "standard output is an input" "cp bad.hlp self.hlp; $ci self.hlp >>self.hlp" 2 "" \
  "Runtime error 017 at write standard output (it is the file being checked)."
check "the input is unchanged then" "cmp bad.hlp self.hlp" 0 "" ""
check "no listing is written" "$ci bad.hlp; [ ! -e topicvet.out ]" 0 "*" ""
check "--version" "$ci --version | sed -n 1p" 0 "topicvet-ci (topicvet) 1.0.0" ""
check "--help" "$ci --help | sed -n 1p" 0 "Usage: topicvet-ci [OPTION]... FILE..." ""
# A list of names, from a pipe: the names' own status; a list past its
# bound is refused before it is held whole.
check "a list of files" "printf 'bad.hlp\\0' | $ci --files0-from=- >/dev/null" 1 "" ""
check "a list longer than 64 MiB" \
  "head -c 67108865 /dev/zero | tr '\\0' a | $ci --files0-from=-" 2 "" \
  "topicvet-ci: cannot read the list of files -: File too large"

# JSON: one record a message, the heading none; bytes decoded by --encoding.
printf '.ENTRY Men\x81\r\nx\r\n.END\r\n' >cp437.hlp
json_fields() {  # prints file|line|severity|rule|text per record
  python3 -c '
import json, sys
for r in json.load(sys.stdin):
    print("%s|%s|%s|%s|%s" % (r["file"], r["line"], r["severity"], r["rule"], r["text"]))'
}
check "json records" "$ci --format=json bad.hlp missing.hlp | json_fields" 2 \
  'bad.hlp|3|error|bad-command|Bad command: .bad\nbad.hlp|1|warning|never-used|WARNING: entry "A" defined, but never used\nbad.hlp|2|error|undefined-entry|ERROR: Undefined entry "B"\nmissing.hlp|None|error|cannot-open|Cannot open the file '"'"'missing.hlp'"'"' for reading' ""
check "json decodes cp437" "$ci --format=json --encoding=cp437 cp437.hlp | json_fields" 1 \
  'cp437.hlp|1|warning|never-used|WARNING: entry "Men\xc3\xbc" defined, but never used' ""
check "json replaces bytes that are not UTF-8" "$ci --format=json cp437.hlp | json_fields" 1 \
  'cp437.hlp|1|warning|never-used|WARNING: entry "Men\xef\xbf\xbd" defined, but never used' ""
check "a message's placement line" \
  "printf 'x\r\n.ENTRY LongerThanFifteenBytes\r\n' >p.hlp; $ci --format=json p.hlp | json_fields" 1 \
  'p.hlp|1|warning|text-outside|text out side an ENTRY\np.hlp|2|error|too-long-name|Error: topic has too long a name (LongerThanFifte)\np.hlp|2|error|missing-end|Unexpected End Of File (Missing .END)\np.hlp|2|warning|never-used|WARNING: entry "LongerThanFifte" defined, but never used' ""

# GitHub: workflow commands with their escapes, and the step summary.
mkdir -p 'odd,dir:x'
printf '.ENTRY A\r\n.x%%\r\n.END\r\n' >'odd,dir:x/h.hlp'
check "github annotations" "$ci --format=github 'odd,dir:x/h.hlp'" 1 \
  '::error file=odd%2Cdir%3Ax/h.hlp,line=2::Bad command: .x%25\n::warning file=odd%2Cdir%3Ax/h.hlp,line=3::Warning: emtpy ENTRY (A)\n::warning file=odd%2Cdir%3Ax/h.hlp,line=1::WARNING: entry "A" defined, but never used' ""
printf '.ENTRY A\r\n.a|b\r\n.END\r\n' >pipe.hlp
check "a step summary" \
  "GITHUB_STEP_SUMMARY=summary.md $ci --format=github pipe.hlp >/dev/null; grep -F '| pipe.hlp |' summary.md" 0 \
  '| pipe.hlp | 2 | error | Bad command: .a\\|b |\n| pipe.hlp | 3 | warning | Warning: emtpy ENTRY (A) |\n| pipe.hlp | 1 | warning | WARNING: entry "A" defined, but never used |' ""

# Baselines: today's messages accepted; a message that is not listed still
# counts; an entry that matches nothing is reported.
check "writing a baseline" "$ci --write-baseline=base.txt bad.hlp >/dev/null; grep -v '^#' base.txt" 0 \
  'bad.hlp: Bad command: .bad\nbad.hlp: WARNING: entry "A" defined, but never used\nbad.hlp: ERROR: Undefined entry "B"' ""
check "a baseline accepts its messages" "$ci --ignore=base.txt bad.hlp" 0 "" ""
printf '# accepted\nWARNING: entry "A" defined, but never used\nclean.hlp: Bad command: .bad\nBad link\n' >partial.txt
check "a baseline entry holds for its file only, and unmatched ones are told" \
  "$ci --ignore=partial.txt bad.hlp clean.hlp" 1 \
  'bad.hlp(3): Bad command: .bad\nbad.hlp: ** Error: File contains undefined entries\nbad.hlp(2): ERROR: Undefined entry "B"' \
  'topicvet-ci: partial.txt:3: matched no message: clean.hlp: Bad command: .bad\ntopicvet-ci: partial.txt:4: matched no message: Bad link'

# Baselines that are counted and safe to write.
printf '.ENTRY A\r\n~x\r\n~y\r\n.END\r\n.ENTRY A\r\nz\r\n.END\r\n' >twice.hlp
"$ci" --write-baseline=twice.txt twice.hlp >/dev/null 2>&1
printf '.ENTRY A\r\n~x\r\n~y\r\n~w\r\n.END\r\n.ENTRY A\r\nz\r\n.END\r\n' >twice.hlp
check "a baseline line accepts one message" "$ci --ignore=twice.txt twice.hlp" 1 \
  'twice.hlp(4): Bad link' ""
check "a baseline written for h.hlp holds for ./h.hlp" \
  "$ci --write-baseline=dot.txt bad.hlp >/dev/null && $ci --ignore=dot.txt ./bad.hlp" 0 "" ""
mkdir sub
check "paths are normalised in reports" "$ci --format=json ./sub/../bad.hlp | json_fields | sed -n 1p" 1 \
  'bad.hlp|3|error|bad-command|Bad command: .bad' ""
unchanged() {  # FILE COPY COMMAND...: COMMAND's status, or 99 when FILE changed
  local file=$1 copy=$2 status
  shift 2
  "$@"
  status=$?
  cmp -s "$file" "$copy" || return 99
  return $status
}
cp bad.hlp w.hlp
check "a baseline is not written over an input" \
  "unchanged w.hlp bad.hlp $ci --write-baseline=w.hlp w.hlp" 2 "" \
  "topicvet-ci: cannot write the baseline 'w.hlp': it is the file being checked"
ln -s w.hlp link.hlp
check "nor over an input through a link" \
  "unchanged w.hlp bad.hlp $ci --write-baseline=link.hlp w.hlp" 2 "" "*"
check "nor over a help source named by mistake" \
  "unchanged w.hlp bad.hlp $ci --write-baseline w.hlp bad.hlp" 2 "" \
  "topicvet-ci: cannot write the baseline 'w.hlp': it holds something else than a baseline"
cp dot.txt kept.txt
check "an input that cannot be read keeps the old baseline" \
  "unchanged dot.txt kept.txt $ci --write-baseline=dot.txt bad.hlp missing.hlp >/dev/null" 2 "" \
  "topicvet-ci: cannot write the baseline 'dot.txt': 'missing.hlp' could not be read; the baseline is kept as it was"
check "and none is made from nothing" \
  "$ci --write-baseline=none.txt missing.hlp >/dev/null; ls none.txt" 2 "" "*"
{ printf '.ENTRY A\r\n'; for i in $(seq 2000); do printf '.bad %s\r\n' "$i"; done; printf '.END\r\n'; } >many.hlp
# A file size limit is POSIX's; Windows has none to set.
if [ "${TOPICVET_TARGET:-}" != windows ]; then
  limited() { (ulimit -f 8; "$@"); }
  check "a failed baseline write leaves the old one" \
    "unchanged dot.txt kept.txt limited $ci --write-baseline=dot.txt many.hlp" 2 "" "*"
  check "and no temporary file" "ls -A | grep -c '^\.dot.txt\.'" 1 "0" ""
fi
{ printf '.ENTRY A\r\n'; for i in $(seq 40000); do printf '.bad %s\r\n' "$i"; done; printf '.END\r\n'; } >huge.hlp
"$ci" --write-baseline=huge.txt huge.hlp >/dev/null 2>&1
# Linear in messages plus entries: well under a second here, where each
# message compared with every entry took 10 s and more. The bound leaves room
# for a loaded machine.
start=$(date +%s%N)
check "40,000 baseline entries" "$ci --ignore=huge.txt huge.hlp" 0 "" ""
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
if [ "$elapsed_ms" -le 5000 ]; then pass; else
  fail "40,000 baseline entries" "took ${elapsed_ms} ms"
fi

# --hints: the editor server's hints as warnings of their own rules, and
# none without it.
json_rules() {
  python3 -c '
import json, sys
print(" ".join("%s@%s" % (r["rule"], r["line"]) for r in json.load(sys.stdin)
               if r["severity"] == "warning" and r["rule"] not in
               ("never-used", "text-outside", "empty-entry", "tabs")))'
}
printf '\xef\xbb\xbf.ENTRY A\r\nx\r\n.END\r\n' >bom.hlp
printf '.ENTRY A\nx\n.END\n' >nocr.hlp
printf '.ENTRY A\r\ncaf\xe9\r\n.END\r\n' >latin.hlp
printf '.ENTRY A\r\n%0300d\r\n.END\r\n' 0 >long.hlp
printf '.ENTRY A\r\nx\r\n.ENTRY B\r\ny ~a~A~\r\n.END\r\n' >open.hlp
printf '.ENTRY A\r\nx ~a~A~\r\n.End\r\n.END\r\n' >end.hlp
printf '.ENTRY Index\r\nsee ~i~index~\r\n.END\r\n' >case.hlp
printf '.ENTRY Index \r\nsee ~i~Index~\r\n.END\r\n' >blank.hlp
for row in "bom.hlp byte-order-mark@1" "nocr.hlp no-cr@1" "latin.hlp encoding@2" \
           "long.hlp cut-line@2" "open.hlp open-entry@3" "end.hlp misspelt-end@3" \
           "case.hlp target-case@2" "blank.hlp trailing-blank@2"; do
  set -- $row
  check "--hints: $2" "$ci --hints --format=json $1 | json_rules" 1 "$2" ""
  check "no hint without --hints: $1" "$ci --format=json $1 | json_rules" "*" "" ""
done
check "--hints with an encoding that has the byte" \
  "$ci --hints --encoding=latin1 --format=json latin.hlp | json_rules" 1 "" ""
check "--hints in text" "$ci --hints end.hlp | tail -n 1" 1 \
  "end.hlp(3): This closes no entry: .END must be upper case, with nothing after it" ""
check "hints through a baseline" \
  "$ci --hints --write-baseline=hints.txt end.hlp >/dev/null && $ci --hints --ignore=hints.txt end.hlp" 0 "" ""

echo "ci: $passed passed, $failed failed"
[ $failed = 0 ]
