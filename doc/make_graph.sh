#!/usr/bin/env bash
# Makes README's picture of a help's topic graph from examples/graph.hlp:
# doc/graph.dot (which a test holds to what topicvet-ci writes) and
# doc/graph.svg (laid out by the Graphviz installed, so it varies with its
# version).
#   doc/make_graph.sh [TOPICVET_CI]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ci=$(realpath "${1:-$root/build/topicvet-ci}")
cd "$root/examples"
"$ci" --format=dot --reachability graph.hlp >"$root/doc/graph.dot" || true
"$ci" --format=svg --reachability graph.hlp >"$root/doc/graph.svg" || true
