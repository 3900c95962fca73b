#!/usr/bin/env bash
# Measures topicvet against the floor of its work, a plain user-space copy of
# the same file (dd bs=1M), on corpora generated here; nothing is committed.
#
#   bench/run.sh [--smoke] [--pairs N] [--build DIR] [--only KIND]
#
# Each output is unlinked before each timed run, outside the timing: on ext4,
# opening a big file that was just written with O_TRUNC waits for its
# writeback, which would time the disk rather than the program. The one
# exception is the "rerun" row, which runs over the listing that the run
# before it left, as a user's second run does.
#
# topicvet and dd run in alternation, N pairs after a warm-up. For each
# corpus it prints the median time of each (and topicvet's median user and
# system time), their ratio, then the same for topicvet built without its
# helper threads (a build of its own beside DIR, made here when missing), the peak resident memory, the time per MB,
# and, on the 20 MB corpora, the instructions per input byte that
# valgrind's callgrind counts (steady on a noisy machine), with the
# functions that take the most of them;
# then each thread's CPU time in one more run (by perf, where it may
# sample), then how the time per MB grows from 20 MB to 200 MB, what --reachability
# adds to topicvet-ci's instructions, and how the time
# grows with the number of topic names made to collide under the topic
# index's fixed hash (100,000 against 400,000). --smoke uses tiny
# corpora and one pair, so that CI keeps the script working; it asserts no
# timing. --only runs the corpora of one kind (realistic, links, plain,
# entry).
#
# Needs valgrind and GNU time (/usr/bin/time); it installs nothing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
pairs=7
smoke=0
only=
while [ $# -gt 0 ]; do
  case $1 in
    --smoke) smoke=1; pairs=1 ;;
    --pairs) pairs=$2; shift ;;
    --build) build=$(realpath "$2"); shift ;;
    --only) only=$2; shift ;;
    *) echo "usage: bench/run.sh [--smoke] [--pairs N] [--build DIR] [--only KIND]" >&2
       exit 2 ;;
  esac
  shift
done

missing=()
command -v valgrind >/dev/null || missing+=(valgrind)
[ -x /usr/bin/time ] || missing+=("GNU time (/usr/bin/time)")
if [ ${#missing[@]} -gt 0 ]; then
  echo "bench/run.sh needs ${missing[*]}; on Debian: apt-get install valgrind time" >&2
  exit 2
fi
if [ ! -x "$build/topicvet" ] || [ ! -x "$build/make_corpus" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target topicvet make_corpus >/dev/null
fi
topicvet=$build/topicvet
# The same program with its helper threads left out, so that each row shows
# how far the pipeline overlaps the checking and the kernel's copies.
one_build=$build-one-thread
if [ ! -x "$one_build/topicvet" ]; then
  cmake -S "$root" -B "$one_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DTOPICVET_HELPER_THREADS=OFF -DTOPICVET_TESTS=OFF >/dev/null
fi
cmake --build "$one_build" --target topicvet >/dev/null
one_thread=$one_build/topicvet
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

if [ $smoke = 1 ]; then
  cases=(realistic:4000 realistic:8000 links:8000 plain:8000 rerun:8000
         entry:0)
  counted=(realistic:8000 links:8000 plain:8000)
else
  cases=(realistic:2000000 realistic:20000000 realistic:200000000
         rerun:200000000 links:20000000 links:200000000 plain:20000000
         plain:200000000 entry:0)
  counted=(realistic:20000000 links:20000000 plain:20000000)
fi

now() { date +%s%N; }

median() { sort -g | awk '{ v[NR] = $1 } END {
  print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One timed run of topicvet, in ns. A fresh run starts with no listing; a
# rerun starts with the listing of the run before it. Its user and system
# time, from the shell's own accounting of the child (no process more), go
# to cpu.ms as "USER SYSTEM" in ms, so that how far the checking and the
# kernel's copies overlap shows beside the wall time.
# The program is $3 (topicvet when not given), its times go to ${4:-cpu.s}.
time_topicvet() {
  local file=$1 fresh=$2 program=${3:-$topicvet} cpu=${4:-cpu.s} t0 t1
  local TIMEFORMAT='%3U %3S'
  [ "$fresh" = 1 ] && rm -f topicvet.out
  t0=$(now)
  { time "$program" "$file" >/dev/null 2>&1; } 2>>"$cpu"
  t1=$(now)
  echo $((t1 - t0))
}

time_dd() {
  local file=$1 t0 t1
  rm -f copy
  t0=$(now)
  dd if="$file" of=copy bs=1M 2>/dev/null
  t1=$(now)
  echo $((t1 - t0))
}

# Sets tv_ms and dd_ms to the medians of `pairs` alternating runs.
measure() {
  local file=$1 fresh=$2 i
  time_topicvet "$file" 1 >/dev/null
  time_dd "$file" >/dev/null
  : >tv.ns
  : >one.ns
  : >dd.ns
  : >cpu.s
  : >one.s
  for ((i = 0; i < pairs; i++)); do
    time_topicvet "$file" "$fresh" >>tv.ns
    time_topicvet "$file" "$fresh" "$one_thread" one.s >>one.ns
    time_dd "$file" >>dd.ns
  done
  tv_ms=$(median <tv.ns | awk '{ printf "%.2f", $1 / 1e6 }')
  one_ms=$(median <one.ns | awk '{ printf "%.2f", $1 / 1e6 }')
  dd_ms=$(median <dd.ns | awk '{ printf "%.2f", $1 / 1e6 }')
  user_ms=$(awk '{ print $1 * 1000 }' cpu.s | median | awk '{ printf "%.1f", $1 }')
  sys_ms=$(awk '{ print $2 * 1000 }' cpu.s | median | awk '{ printf "%.1f", $1 }')
  one_user_ms=$(awk '{ print $1 * 1000 }' one.s | median | awk '{ printf "%.1f", $1 }')
  one_sys_ms=$(awk '{ print $2 * 1000 }' one.s | median | awk '{ printf "%.1f", $1 }')
}

# The CPU time of each of topicvet's threads on one fresh run of $1, by the
# names the threads carry ("topicvet" is the checking thread), sampled by
# perf every 50 us of CPU: which thread the wall time waits for. "-" where
# perf is missing or may not sample.
thread_ms() {
  rm -f topicvet.out
  if ! command -v perf >/dev/null ||
    ! perf record -q -e task-clock -c 50000 -o threads.data "$topicvet" "$1" \
      >/dev/null 2>&1; then
    echo -
    return
  fi
  perf report -i threads.data --stdio --sort comm -F comm,period 2>/dev/null |
    awk '!/^#/ && NF == 2 { printf "%s%s %.1f", sep, $1, $2 / 1e6; sep = ", " }
         END { if (!sep) printf "-"; print "" }'
  rm -f threads.data
}

peak_kib() {
  rm -f topicvet.out
  /usr/bin/time -f %M "$topicvet" "$1" 2>&1 >/dev/null | tail -n 1
}

per_byte() {
  local file=$1 total
  rm -f topicvet.out
  valgrind --tool=callgrind --callgrind-out-file=cg.out "$topicvet" "$file" \
    >/dev/null 2>cg.log
  total=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' cg.log)
  # The profile: the functions that take the most instructions, kept for
  # the block after the table.
  if command -v callgrind_annotate >/dev/null; then
    {
      echo "profile $file ($total instructions):"
      callgrind_annotate cg.out 2>/dev/null |
        sed -n '/^ *[0-9,]* ( *[0-9.]*%)  /{s/(anonymous namespace):://g
                 s/^ *[0-9,]* (\( *[0-9.]*%\))  [^:]*:\([^(]*\)(.*/  \1 \2/p}' |
        grep -v 'PROGRAM TOTALS' | head -n 6
    } >>profile.txt
  fi
  awk -v t="$total" -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.3f", t / b }'
}

declare -A per_mb
echo "cores: $(nproc); pairs: $pairs; outputs unlinked before each timed run"
printf '%-20s %11s %10s %8s %8s %10s %7s %9s %9s %10s\n' corpus bytes \
  topicvet_ms user_ms sys_ms dd_ms ratio peak_KiB ms_per_MB instr/byte
for corpus_case in "${cases[@]}"; do
  kind=${corpus_case%%:*} size=${corpus_case##*:}
  [ -z "$only" ] || [ "$kind" = "$only" ] || [ "$kind:$only" = rerun:realistic ] ||
    continue
  fresh=1
  source_kind=$kind
  if [ "$kind" = rerun ]; then
    fresh=0
    source_kind=realistic
  fi
  file=$source_kind-$size.hlp
  if [ ! -f "$file" ]; then
    if [ "$kind" = entry ]; then
      "$build/make_corpus" entry >"$file"
    else
      "$build/make_corpus" "$source_kind" "$size" >"$file"
    fi
  fi
  bytes=$(stat -c %s "$file")
  measure "$file" $fresh
  ratio=$(awk -v a="$tv_ms" -v b="$dd_ms" 'BEGIN { printf "%.2f", a / b }')
  ms=$(awk -v t="$tv_ms" -v b="$bytes" 'BEGIN { printf "%.3f", t / (b / 1e6) }')
  ipb=-
  for c in "${counted[@]}"; do [ "$c" = "$corpus_case" ] && ipb=$(per_byte "$file"); done
  printf '%-20s %11s %10s %8s %8s %10s %7s %9s %9s %10s\n' "$kind-$size" \
    "$bytes" "$tv_ms" "$user_ms" "$sys_ms" "$dd_ms" "$ratio" \
    "$(peak_kib "$file")" "$ms" "$ipb"
  printf '%-20s %11s %10s %8s %8s %10s %7s\n' "  one thread" "" "$one_ms" \
    "$one_user_ms" "$one_sys_ms" "" \
    "$(awk -v a="$one_ms" -v b="$dd_ms" 'BEGIN { printf "%.2f", a / b }')"
  printf '%-20s %s\n' "  threads, CPU ms" "$(thread_ms "$file")"
  per_mb[$corpus_case]=$ms
  # The rerun row wants the realistic 200 MB file; drop it after that row.
  if [ "$kind" != entry ] && [ $smoke = 0 ] && [ "$kind:$size" != realistic:200000000 ]; then
    rm -f "$file" topicvet.out copy
  fi
done
[ -f profile.txt ] && cat profile.txt
if [ $smoke = 0 ]; then
  for kind in realistic links plain; do
    [ -n "${per_mb[$kind:200000000]:-}" ] || continue
    awk -v big="${per_mb[$kind:200000000]}" -v small="${per_mb[$kind:20000000]}" \
      -v k="$kind" 'BEGIN { printf "growth %s: time per MB at 200 MB / at 20 MB = %.2f\n", k, big / small }'
  done
fi

# Names made to collide under the index's fixed hash: four times the names
# should take about four times as long, not sixteen.
if [ $smoke = 1 ]; then flood=(1000 4000); else flood=(100000 400000); fi
declare -A flood_ms
for n in "${flood[@]}"; do
  "$build/make_corpus" flood "$n" >flood.hlp
  for ((i = 0; i < pairs; i++)); do time_topicvet flood.hlp 1; done >flood.ns
  flood_ms[$n]=$(median <flood.ns | awk '{ printf "%.2f", $1 / 1e6 }')
  echo "hash flood: $n names in ${flood_ms[$n]} ms"
  rm -f flood.hlp topicvet.out
done
awk -v a="${flood_ms[${flood[0]}]}" -v b="${flood_ms[${flood[1]}]}" \
  'BEGIN { printf "hash flood growth: 4 times the names take %.2f times as long\n", b / a }'

# topicvet-ci's reachability, kept in the checker's link walk: the
# instructions of a run with --reachability against one without, on the
# realistic corpus of 10 MB.
if [ -x "$build/topicvet-ci" ]; then
  if [ $smoke = 1 ]; then ci_size=20000; else ci_size=10000000; fi
  "$build/make_corpus" realistic "$ci_size" >ci.hlp
  ci_instructions() {
    valgrind --tool=callgrind --callgrind-out-file=cg.out \
      "$build/topicvet-ci" "$@" ci.hlp >/dev/null 2>cg.log
    sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' cg.log
  }
  plain_ir=$(ci_instructions)
  reach_ir=$(ci_instructions --reachability)
  awk -v p="$plain_ir" -v r="$reach_ir" -v b="$ci_size" \
    'BEGIN { printf "ci --reachability realistic-%s: %d instructions, %d without, %.1f%% more\n", b, r, p, (r - p) * 100 / p }'
  rm -f ci.hlp cg.out cg.log
fi

# The editor server: from a keystroke's didChange to its diagnostics.
if [ -x "$build/topicvet-ls" ] && command -v python3 >/dev/null; then
  if [ $smoke = 1 ]; then ls_sizes=(20000); else ls_sizes=(1000000 10000000); fi
  python3 "$root/bench/ls_bench.py" "$build/topicvet-ls" "$build/make_corpus" \
    "${ls_sizes[@]}"
fi

# topicvet-html: a 10 MB export against topicvet's own time on the file, as
# a page per entry (into a fresh folder, and over the folder of the run
# before, where each page is replaced by rename) and as one page.
if [ -x "$build/topicvet-html" ]; then
  if [ $smoke = 1 ]; then html_size=20000; else html_size=10000000; fi
  "$build/make_corpus" realistic "$html_size" >html.hlp
  time_html() {
    local t0 t1
    [ "$1" = over ] || rm -rf site
    t0=$(now)
    if [ "$1" = single ]; then
      "$build/topicvet-html" --no-graph --single html.hlp -o site
    else
      "$build/topicvet-html" --no-graph html.hlp -o site
    fi
    t1=$(now)
    echo $((t1 - t0))
  }
  time_topicvet html.hlp 1 >/dev/null
  time_html fresh >/dev/null
  : >tv.ns
  : >fresh.ns
  : >over.ns
  : >single.ns
  for ((i = 0; i < pairs; i++)); do
    time_topicvet html.hlp 1 >>tv.ns
    time_html fresh >>fresh.ns
    time_html over >>over.ns
    time_html single >>single.ns
  done
  tv_ms=$(median <tv.ns | awk '{ printf "%.2f", $1 / 1e6 }')
  for mode in fresh over single; do
    ms=$(median <"$mode.ns" | awk '{ printf "%.2f", $1 / 1e6 }')
    rm -rf site
    [ "$mode" = over ] && time_html fresh >/dev/null
    flags=(--no-graph)
    [ "$mode" = single ] && flags+=(--single)
    peak=$(/usr/bin/time -f %M "$build/topicvet-html" "${flags[@]}" html.hlp \
      -o site 2>&1 >/dev/null | tail -n 1)
    awk -v m="$mode" -v h="$ms" -v t="$tv_ms" -v p="$peak" -v b="$html_size" \
      'BEGIN { printf "html %s realistic-%s: %.2f ms, topicvet %.2f ms, ratio %.2f, peak %s KiB\n", m, b, h, t, h / t, p }'
  done
  rm -rf site html.hlp
fi
