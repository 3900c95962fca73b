#!/usr/bin/env bash
# Measures topicvet against the floor of its work, a plain user-space copy of
# the same file (dd bs=1M), on corpora generated here; nothing is committed.
#
#   bench/run.sh [--smoke] [--pairs N] [--build DIR]
#
# For each corpus it prints the median of the pairwise time ratios
# topicvet/dd (the two run in alternation after a warm-up), the peak resident
# memory, the time per MB of one run, and, on the 20 MB corpora, the
# instructions per input byte that valgrind's callgrind counts (steady on a
# noisy machine); then how the time per MB grows from 20 MB to 200 MB. --smoke uses tiny
# corpora and one pair, so that CI keeps the script working; it asserts no
# timing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build
pairs=7
smoke=0
while [ $# -gt 0 ]; do
  case $1 in
    --smoke) smoke=1; pairs=1 ;;
    --pairs) pairs=$2; shift ;;
    --build) build=$(realpath "$2"); shift ;;
    *) echo "usage: bench/run.sh [--smoke] [--pairs N] [--build DIR]" >&2; exit 2 ;;
  esac
  shift
done

need=()
command -v valgrind >/dev/null || need+=(valgrind)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi
if [ ! -x "$build/topicvet" ] || [ ! -x "$build/make_corpus" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target topicvet make_corpus >/dev/null
fi
topicvet=$build/topicvet
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

if [ $smoke = 1 ]; then
  sizes=(realistic:4000 realistic:8000 links:8000)
  counted=(realistic:8000 links:8000)
else
  sizes=(realistic:2000000 realistic:20000000 realistic:200000000
         links:20000000 links:200000000)
  counted=(realistic:20000000 links:20000000)
fi

now() { date +%s%N; }

# Median of the ratios of `pairs` alternating runs of topicvet and dd.
ratio() {
  local file=$1 i t0 t1 t2
  "$topicvet" "$file" >/dev/null
  dd if="$file" of=copy bs=1M 2>/dev/null
  for ((i = 0; i < pairs; i++)); do
    t0=$(now)
    "$topicvet" "$file" >/dev/null
    t1=$(now)
    dd if="$file" of=copy bs=1M 2>/dev/null
    t2=$(now)
    echo "$(( t1 - t0 )) $(( t2 - t1 ))"
  done | awk '{ print $1 / $2 }' | sort -g | awk '{ r[NR] = $1 } END {
    m = (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
    printf "%.2f", m }'
}

peak_kib() { /usr/bin/time -f %M "$topicvet" "$1" 2>&1 >/dev/null | tail -n 1; }

per_byte() {
  local file=$1 total
  valgrind --tool=callgrind --callgrind-out-file=cg.out "$topicvet" "$file" \
    >/dev/null 2>cg.log
  total=$(sed -n 's/.*Collected : *\([0-9]*\).*/\1/p' cg.log)
  awk -v t="$total" -v b="$(stat -c %s "$file")" 'BEGIN { printf "%.2f", t / b }'
}

declare -A per_mb
echo "cores: $(nproc); pairs: $pairs"
printf '%-24s %12s %8s %10s %10s %12s\n' corpus bytes ratio peak_KiB ms_per_MB instr/byte
for corpus_case in "${sizes[@]}" entry:0; do
  kind=${corpus_case%%:*} size=${corpus_case##*:}
  file=$kind-$size.hlp
  if [ "$kind" = entry ]; then
    "$build/make_corpus" entry >"$file"
  else
    "$build/make_corpus" "$kind" "$size" >"$file"
  fi
  bytes=$(stat -c %s "$file")
  r=$(ratio "$file")
  t0=$(now); "$topicvet" "$file" >/dev/null; t1=$(now)
  ms=$(awk -v ns=$(( t1 - t0 )) -v b="$bytes" 'BEGIN { printf "%.2f", ns / 1e6 / (b / 1e6) }')
  ipb=-
  for c in "${counted[@]}"; do [ "$c" = "$corpus_case" ] && ipb=$(per_byte "$file"); done
  printf '%-24s %12s %8s %10s %10s %12s\n' "$kind-$size" "$bytes" "$r" \
    "$(peak_kib "$file")" "$ms" "$ipb"
  per_mb[$corpus_case]=$ms
  [ "$kind" = entry ] || [ $smoke = 1 ] || rm -f "$file"
done
if [ $smoke = 0 ]; then
  for kind in realistic links; do
    awk -v big="${per_mb[$kind:200000000]}" -v small="${per_mb[$kind:20000000]}" \
      -v k="$kind" 'BEGIN { printf "growth %s: time per MB at 200 MB / at 20 MB = %.2f\n", k, big / small }'
  done
fi
