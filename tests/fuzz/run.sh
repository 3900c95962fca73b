#!/usr/bin/env bash
# Fuzzes for a bounded time; fails on any finding.
#   tests/fuzz/run.sh FUZZER SECONDS [SEED_DIR [MAX_LEN [WORKERS [DICT]]]]
# The seed corpus is SEED_DIR, or else every help source the tests and
# examples hold. New inputs go to a corpus that grows across runs, so that
# short runs build on long ones: TOPICVET_FUZZ_CACHE/FUZZER (by default in
# the user's cache folder), which a CI may keep between runs; with
# TOPICVET_FUZZ_CACHE=none, to a scratch directory. A finding is saved in
# the current directory as crash-* for the regression fixtures.
set -euo pipefail
fuzzer=$1
seconds=$2
seeds=${3:-}
# Inputs long enough to nest past the server's bound, for its fuzzer.
max_len=${4:-8192}
workers=${5:-1}
root=$(cd "$(dirname "$0")/../.." && pwd)
dict=${6:-$root/tests/fuzz/help.dict}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/seed"
cache_root=${TOPICVET_FUZZ_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/topicvet-fuzz}
if [ "$cache_root" = none ]; then
  corpus=$work/corpus
else
  corpus=$cache_root/$(basename "$fuzzer")
fi
mkdir -p "$corpus"
echo "corpus: $(find "$corpus" -type f | wc -l) inputs kept from earlier runs"
n=0
while IFS= read -r -d '' f; do
  cp "$f" "$work/seed/$n"
  n=$((n + 1))
done < <(if [ -n "$seeds" ]; then find "$seeds" -type f -print0; else
           find "$root/tests/golden" "$root/examples" \
             -type f ! -name .keep \( -path '*/input/*' -o -name '*.hlp' \) \
             -print0; fi)
status=0
fork=()
[ "$workers" -gt 1 ] && fork=(-fork="$workers")
"$fuzzer" -max_total_time="$seconds" -max_len="$max_len" -timeout=10 "${fork[@]}" \
  -rss_limit_mb=2048 -dict="$dict" -print_final_stats=1 \
  "$corpus" "$work/seed" >"$work/log" 2>&1 || status=$?
grep -E '^(#[0-9]+.*DONE|Done|stat::number_of_executed_units)' "$work/log" || true
# With several workers the last progress line holds the figures.
[ "$workers" -gt 1 ] && { grep -E '^#[0-9]+' "$work/log" | tail -n 1 || true; }
if [ $status -ne 0 ]; then
  # A finding: what the fuzzer said, and its input saved as crash-* here.
  tail -n 60 "$work/log"
  echo "fuzz: finding, exit status $status"
  exit 1
fi
echo "fuzz: no finding in ${seconds}s"
