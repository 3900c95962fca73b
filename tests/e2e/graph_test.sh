#!/usr/bin/env bash
# topicvet-ci's topic graph with real Graphviz: every DOT it writes, for
# names of any bytes too, is accepted by dot; the SVG holds one node a topic
# with the right class; a 2,500-topic source renders in under 3 s; a help
# of any shape and size lays out in 5 s or is refused with the reason; the
# DOT is the same from run to run; and the README's example graph is
# current.
# Usage: graph_test.sh TOPICVET_CI MAKE_CORPUS SOURCE_ROOT
set -u
ci=$(realpath "$1")
root=$(realpath "$3")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0 passed=0
result() {  # name, ok (0/1), detail
  if [ "$2" = 0 ]; then passed=$((passed + 1)); else
    failed=$((failed + 1))
    echo "FAIL $1: $3"
  fi
}

printf '.ENTRY Main\r\nSee ~a~A~ and ~g~Gone~.\r\n.END\r\n.ENTRY A\r\nback ~m~Main~\r\n.END\r\n.ENTRY Island\r\n~x~Isle~\r\n.END\r\n.ENTRY Isle\r\n~y~Island~\r\n.END\r\n.ENTRY Lonely\r\nz\r\n.END\r\n' >g.hlp
"$ci" --format=dot g.hlp >g.dot
dot -Tsvg g.dot >g.svg 2>dot.err
result "dot accepts the graph" $? "$(cat dot.err)"
# Graphviz writes a class's hyphen as the entity &#45;.
classes=$("$ci" --format=svg g.hlp | grep -o 'class="node [a-z&#;0-9-]*"' |
  sed 's/&#45;/-/g' | sort | uniq -c | tr -s ' ' | tr '\n' ',')
result "one SVG node a topic, classed" \
  "$([ "$classes" = ' 1 class="node never-used", 1 class="node start", 1 class="node topic", 1 class="node undefined", 2 class="node unreachable",' ]; echo $?)" \
  "$classes"
cmp -s g.dot <("$ci" --format=dot g.hlp)
result "the same DOT from run to run" $? ""

# A blank that ends a name is seen in its box: two topics, two labels.
printf '.ENTRY Reminders\r\n~x~Reminders ~\r\n.END\r\n.ENTRY Reminders \r\nx\r\n.END\r\n' >blank.hlp
labels=$("$ci" --format=dot blank.hlp | grep -o 'label="Reminders[^"]*"' | sort | tr '\n' ,)
result "a blank that ends a name is shown" \
  "$([ "$labels" = 'label="Reminders",label="Reminders␠",' ]; echo $?)" "$labels"

# Names of any bytes: quotes, backslashes, control bytes, bytes that are
# not UTF-8, DOT's own words and escapes.
python3 - <<'PY'
import random
random.seed(5)
pieces = ['"', '\\', '\\n', '\\N', '\x01', '\x1b', '\xff', '\x80', '{', '}',
          ';', 'graph', 'node', '->', ' ', 'é', '<', '>', '&', '\x7f', '\t']
for n in range(40):
    names = ["".join(random.choice(pieces) for _ in range(random.randint(0, 6)))
             for _ in range(4)]
    text = ".ENTRY %s\r\n" % names[0] + "".join(
        "~x~%s~\r\n" % m.replace("~", "") for m in names[1:]) + ".END\r\n"
    text += "".join(".ENTRY %s\r\n~y~%s~\r\n.END\r\n" % (m, names[0])
                    for m in names[1:])
    open("fuzz%d.hlp" % n, "wb").write(text.encode("latin-1"))
PY
bad=0
for f in fuzz*.hlp; do
  "$ci" --format=dot "$f" >f.dot 2>/dev/null
  dot -Tsvg f.dot >/dev/null 2>>fuzz.err || { bad=$((bad + 1)); echo "$f" >>fuzz.err; }
done
result "dot accepts every fuzzed graph" "$([ $bad = 0 ]; echo $?)" "$(head -5 fuzz.err)"

# Names that read as entities are drawn as themselves, in well-formed XML.
printf '.ENTRY &#1;\r\n~a~&amp;~ ~b~A&B~ ~c~&lt;x&gt;~ ~d~&#x263a;~\r\n.END\r\n' >ent.hlp
"$ci" --format=svg ent.hlp >ent.svg 2>ent.err
drawn=$(python3 - <<'PY' 2>&1
import xml.dom.minidom
d = xml.dom.minidom.parse("ent.svg")
# The boxes' names, not the legend's words.
print("|".join(sorted(t.firstChild.data
                      for g in d.getElementsByTagName("g")
                      if g.getAttribute("class").startswith("node")
                      for t in g.getElementsByTagName("text"))))
PY
)
result "names with entities drawn as themselves" \
  "$([ "$drawn" = '&#1;|&#x263a;|&amp;|&lt;x&gt;|A&B' ]; echo $?)" "$drawn"

mkdir out
"$ci" --format=dot -o out g.hlp fuzz1.hlp >/dev/null 2>&1
result "-o writes one graph a file" "$([ -f out/g.hlp.dot ] && [ -f out/fuzz1.hlp.dot ]; echo $?)" "$(ls out)"
"$ci" --format=dot g.hlp fuzz1.hlp >/dev/null 2>err
result "several files need -o" "$([ $? = 2 ] && grep -q -- '-o DIR' err; echo $?)" "$(cat err)"
"$ci" --format=dot --focus=Island --depth=1 g.hlp >focus.dot
result "--focus draws the neighbourhood" \
  "$([ "$(grep -c '^  t[0-9]* \[label=' focus.dot)" = 2 ]; echo $?)" "$(cat focus.dot)"
grep -q 'label=<<table' focus.dot
result "the drawing has a legend" $? "$(cat focus.dot)"
"$ci" --format=dot --focus=Nope g.hlp >nope.dot 2>nope.err
result "--focus on no topic is refused" \
  "$([ $? = 2 ] && [ ! -s nope.dot ] && grep -q "g.hlp: --focus names no topic: 'Nope'" nope.err; echo $?)" \
  "$(cat nope.err)"

# 2,500 topics and 7,500 links, laid out by sfdp.
python3 - <<'PY'
import random
random.seed(3)
out = []
for t in range(2500):
    out.append(".ENTRY T%d\r\n" % t + "".join(
        "~l~T%d~ " % random.randrange(2500) for _ in range(3)) + "\r\n.END\r\n")
open("big.hlp", "w").write("".join(out))
PY
start=$(date +%s%N)
"$ci" --format=svg big.hlp >big.svg
elapsed_ms=$((($(date +%s%N) - start) / 1000000))
result "2,500 topics in under 3 s" \
  "$([ "$elapsed_ms" -lt 3000 ] && [ "$(grep -c 'class="node' big.svg)" = 2500 ]; echo $?)" \
  "${elapsed_ms} ms"

# Past the layout's bound, no layout: refused with a word, at once.
python3 -c '
open("huge.hlp", "w").write("".join(".ENTRY T%d\r\n~l~T%d~\r\n.END\r\n" % (t, t + 1)
                                    for t in range(20001)))'
"$ci" --format=svg huge.hlp >/dev/null 2>err
result "too many topics for a layout" "$([ $? = 2 ] && grep -q 'more than a layout takes' err; echo $?)" "$(cat err)"
"$ci" --format=svg --focus=T5 --depth=2 huge.hlp | grep -c 'class="node' >focus.count
result "--focus draws part of it" "$([ "$(cat focus.count)" = 5 ]; echo $?)" "$(cat focus.count)"

# A help whose every page links to Contents, Index, Keys and the next
# page, and whose Contents lists every page: dot's ranking adds the square
# of the pages' number, which took minutes at 90 pages. Each size lays out
# within 5 s, the same picture each time, or is refused with the reason;
# an entry-less help's many parts are no slower.
python3 - <<'PY'
def shape(n):
    pages = ["P%d" % i for i in range(n)]
    out = [".ENTRY Contents\r\n"] + ["~%s~%s~\r\n" % (p, p) for p in pages]
    out += ["~i~Index~ ~k~Keys~\r\n.END\r\n",
            ".ENTRY Index\r\n~c~Contents~ ~k~Keys~\r\n.END\r\n",
            ".ENTRY Keys\r\n~c~Contents~ ~i~Index~\r\n.END\r\n"]
    for i, p in enumerate(pages):
        out.append(".ENTRY %s\r\n~c~Contents~ ~i~Index~ ~k~Keys~ ~n~%s~\r\n"
                   ".END\r\n" % (p, pages[(i + 1) % n]))
    return "".join(out)
for n in (60, 90, 100, 1000, 10000):
    open("shape%d.hlp" % n, "w").write(shape(n))
open("parts.hlp", "w").write("".join(".ENTRY T%d\r\nx\r\n.END\r\n" % t
                                     for t in range(2000)))
PY
for f in shape60 shape90 shape100 shape1000 shape10000 parts; do
  start=$(date +%s%N)
  timeout 10 "$ci" --format=svg "$f.hlp" >"$f.svg" 2>"$f.err"
  status=$?
  elapsed_ms=$((($(date +%s%N) - start) / 1000000))
  nodes=$(grep -c 'class="node' "$f.svg")
  if [ "$f" = shape10000 ]; then
    ok=$([ $status = 2 ] && grep -q '10003 topics and 50006 links, more than a layout takes' "$f.err"; echo $?)
  else
    ok=$([ $status -le 1 ] && [ "$nodes" -gt 0 ]; echo $?)
  fi
  result "$f lays out in 5 s or says why not" \
    "$([ "$ok" = 0 ] && [ "$elapsed_ms" -lt 5000 ]; echo $?)" \
    "status $status, ${elapsed_ms} ms, $nodes nodes: $(cat "$f.err")"
done
"$ci" --format=svg shape90.hlp | cmp -s - shape90.svg
result "the same picture from run to run" $? ""

# README's example graph is made from an example by doc/make_graph.sh: its
# DOT, committed beside the picture, is what topicvet-ci writes today.
(cd "$root/examples" && "$ci" --format=dot --reachability graph.hlp) >now.dot
cmp -s now.dot "$root/doc/graph.dot"
result "doc/graph.dot is current" $? "run doc/make_graph.sh"

echo "graph: $passed passed, $failed failed"
[ $failed = 0 ]
