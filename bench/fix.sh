#!/usr/bin/env bash
# Measures topicvet-ci --fix against another build of it (the build before
# a change), on corpora generated here; nothing is committed.
#
#   bench/fix.sh --vs OTHER_BUILD_DIR [--build DIR] [--pairs N] [--smoke]
#
# Two corpora, from the realistic one of 200 MB: "tabs" has a TAB before
# one text line in 20, up to 100,000 of them, and every fix improves the
# file; "refused" has besides a stray .end after one .END line in 100, up
# to 1,000 of them, whose fixes would each bring out an unexpected .END and
# are left. The two builds run in alternation, N pairs after a warm-up,
# each on a fresh copy of the corpus made outside the timing, the copy of
# the run before unlinked first. It prints the median wall time of each,
# their ratio and each one's peak resident memory; then the instructions
# that valgrind's callgrind counts on a 20 MB cut of each corpus (steady on
# a noisy machine), and their ratio. --smoke uses a 400 KB corpus and one
# pair, so that CI keeps the script working; it asserts no timing.
#
# Needs valgrind, GNU time (/usr/bin/time) and python3; it installs nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
other=
pairs=7
smoke=0
while [ $# -gt 0 ]; do
  case $1 in
    --vs) other=$(realpath "$2"); shift ;;
    --build) build=$(realpath "$2"); shift ;;
    --pairs) pairs=$2; shift ;;
    --smoke) smoke=1; pairs=1 ;;
    *) echo "usage: bench/fix.sh --vs OTHER_BUILD_DIR [--build DIR] [--pairs N] [--smoke]" >&2
       exit 2 ;;
  esac
  shift
done
if [ -z "$other" ]; then
  echo "bench/fix.sh: --vs names the build to compare with" >&2
  exit 2
fi
missing=()
command -v valgrind >/dev/null || missing+=(valgrind)
command -v python3 >/dev/null || missing+=(python3)
[ -x /usr/bin/time ] || missing+=("GNU time (/usr/bin/time)")
if [ ${#missing[@]} -gt 0 ]; then
  echo "bench/fix.sh needs ${missing[*]}" >&2
  exit 2
fi
for dir in "$build" "$other"; do
  if [ ! -x "$dir/topicvet-ci" ]; then
    echo "bench/fix.sh: no topicvet-ci in $dir" >&2
    exit 2
  fi
done
if [ ! -x "$build/make_corpus" ]; then
  cmake --build "$build" --target make_corpus >/dev/null
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

size=200000000
cut=20000000
if [ $smoke = 1 ]; then
  size=400000
  cut=40000
fi
"$build/make_corpus" realistic "$size" >realistic.hlp
# Writes tabs.hlp and refused.hlp from realistic.hlp, and their cuts at the
# first .ENTRY line past CUT bytes.
python3 - "$cut" <<'EOF'
import sys
cut = int(sys.argv[1])
lines = open("realistic.hlp", "rb").read().split(b"\r\n")
tabs = 0
for i, line in enumerate(lines):
    if (tabs < 100000 and i % 20 == 0 and line and not line.startswith(b".")
            and b"~" not in line):
        lines[i] = b"\t" + line
        tabs += 1
refused = []
ends = 0
for line in lines:
    refused.append(line)
    if line == b".END":
        ends += 1
        if ends % 100 == 0 and ends // 100 <= 1000:
            refused.append(b".end")
for name, text in (("tabs", b"\r\n".join(lines)),
                   ("refused", b"\r\n".join(refused))):
    open(name + ".hlp", "wb").write(text)
    end = text.find(b"\r\n.ENTRY ", cut)
    open(name + "-cut.hlp", "wb").write(text if end < 0 else text[:end + 2])
EOF

now() { date +%s%N; }

median() { sort -g | awk '{ v[NR] = $1 } END {
  print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One timed --fix by the topicvet-ci of build $2 on a fresh copy of $1, in
# ns; the copy is made, and the last one unlinked, before the clock starts.
time_fix() {
  local corpus=$1 program=$2/topicvet-ci t0 t1
  rm -f fixed.hlp
  cp "$corpus" fixed.hlp
  t0=$(now)
  "$program" --fix fixed.hlp >/dev/null 2>&1 || true
  t1=$(now)
  echo $((t1 - t0))
}

peak_kib() {
  rm -f fixed.hlp
  cp "$1" fixed.hlp
  /usr/bin/time -f %M "$2/topicvet-ci" --fix fixed.hlp 2>&1 >/dev/null |
    tail -n 1
}

instructions() {
  rm -f fixed.hlp
  cp "$1" fixed.hlp
  valgrind --tool=callgrind --callgrind-out-file=cg.out \
    "$2/topicvet-ci" --fix fixed.hlp >/dev/null 2>cg.log || true
  sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' cg.log
}

printf '%-8s %10s %10s %7s %10s %10s\n' corpus "this ms" "other ms" ratio \
  "this KiB" "other KiB"
for corpus in tabs refused; do
  time_fix "$corpus.hlp" "$build" >/dev/null
  time_fix "$corpus.hlp" "$other" >/dev/null
  : >this.ns
  : >other.ns
  for ((i = 0; i < pairs; i++)); do
    time_fix "$corpus.hlp" "$build" >>this.ns
    time_fix "$corpus.hlp" "$other" >>other.ns
  done
  this_ms=$(median <this.ns | awk '{ printf "%.0f", $1 / 1e6 }')
  other_ms=$(median <other.ns | awk '{ printf "%.0f", $1 / 1e6 }')
  printf '%-8s %10s %10s %7s %10s %10s\n' "$corpus" "$this_ms" "$other_ms" \
    "$(awk -v a="$this_ms" -v b="$other_ms" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }')" \
    "$(peak_kib "$corpus.hlp" "$build")" "$(peak_kib "$corpus.hlp" "$other")"
done
echo
printf '%-12s %15s %15s %7s\n' cut "this instr" "other instr" ratio
for corpus in tabs refused; do
  this_i=$(instructions "$corpus-cut.hlp" "$build")
  other_i=$(instructions "$corpus-cut.hlp" "$other")
  printf '%-12s %15s %15s %7s\n' "$corpus-cut" "$this_i" "$other_i" \
    "$(awk -v a="$this_i" -v b="$other_i" 'BEGIN { printf "%.2f", a / (b > 0 ? b : 1) }')"
done
