#!/usr/bin/env bash
# The house reads top-down: each folder of src/ includes only the folders
# below it, in the order front, run, checks, state, io; the companions, ci,
# ls and html, stand side by side above front, what they share, and include
# nothing of each other. Prints the includes between folders (tests, which
# sit above everything, are left out) and fails on any that runs back up, or
# on any loop of includes between files.
#   layers_test.sh SRC_DIR
set -u
src=$(realpath "$1")
rank() {
  case $1 in
    io) echo 0 ;; state) echo 1 ;; checks) echo 2 ;; run) echo 3 ;;
    front) echo 4 ;; ci | ls | html) echo 5 ;; *) echo -1 ;;
  esac
}
failed=0
pairs=$(
  for dir in "$src"/*/; do
    from=$(basename "$dir")
    find "$dir" -maxdepth 1 \( -name '*.h' -o -name '*.cc' \) ! -name '*_test.cc' \
      -exec grep -ho '^#include "[a-z_]*/' {} + |
      sed "s|^#include \"||; s|/\$||; s|^|$from |"
  done | sort | uniq -c
)
echo "includes between folders (count, from, to):"
echo "$pairs"
while read -r count from to; do
  [ -n "$count" ] || continue
  rf=$(rank "$from") rt=$(rank "$to")
  if [ "$rf" -lt 0 ] || [ "$rt" -lt 0 ]; then
    echo "FAIL: $from or $to is no known layer"
    failed=1
  elif [ "$rt" -gt "$rf" ]; then
    echo "FAIL: $from includes $to, above it ($count includes)"
    failed=1
  elif [ "$rt" = "$rf" ] && [ "$from" != "$to" ]; then
    echo "FAIL: $from includes $to, beside it ($count includes)"
    failed=1
  fi
done <<<"$pairs"
[ $failed = 0 ] && echo "layers: nothing runs back up"

# Within and across folders, no file includes itself through others: tsort
# finds any loop among the includes of the files.
edges=$(
  cd "$src" &&
    find . \( -name '*.h' -o -name '*.cc' \) ! -name '*_test.cc' |
    sed 's|^\./||' | sort | while read -r file; do
      echo "$file $file"
      grep -o '^#include "[a-z_/]*\.h"' "$file" | sed 's|^#include "||; s|"$||' |
        while read -r included; do
          [ -f "$included" ] && echo "$file $included"
        done
    done
)
if ! loops=$(tsort <<<"$edges" 2>&1 >/dev/null) || [ -n "$loops" ]; then
  echo "FAIL: files include each other in a loop:"
  echo "$loops"
  failed=1
else
  echo "includes: no loop between files"
fi
exit $failed
