#!/usr/bin/env bash
# The recipes' GitHub workflow step that checks the help sources, run as
# written in scratch repositories: one holding a help source whose name has
# blanks and an upper-case suffix, and one holding none.
# Usage: workflow_test.sh RECIPES TOPICVET_CI
set -u
readme=$(realpath "$1")
PATH=$(dirname "$(realpath "$2")"):$PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0 passed=0
step=$(sed -n 's/^        run: \(git ls-files .*\)$/\1/p' "$readme")
[ -n "$step" ] || { echo "FAIL: the recipes have no step that checks the help sources"; exit 1; }

run_step() {  # repository, expected status, expected annotation (grep -F)
  local status
  (cd "$1" && bash -e -o pipefail -c "$step") >"$work/out" 2>&1
  status=$?
  if [ "$status" = "$2" ] && { [ -z "$3" ] || grep -qF -- "$3" "$work/out"; }; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL in $1: status $status, expected $2"
    cat "$work/out"
  fi
}

for repo in with none; do
  mkdir "$work/$repo"
  git -C "$work/$repo" init -q .
done
mkdir "$work/with/my help"
printf '.ENTRY A\r\nSee ~b~B~.\r\n.END\r\n' >"$work/with/my help/space guide.HLP"
printf '.ENTRY C\r\nx\r\n.END\r\n' >"$work/with/-lead.src"
printf 'not help\r\n' >"$work/with/notes.txt"
git -C "$work/with" add -A
printf 'no help source here\n' >"$work/none/README"
git -C "$work/none" add -A

# The step ends with the checker's own status: 1 for messages, 2 for a
# file that cannot be read, 0 for no help source.
run_step "$work/with" 1 '::error file=my help/space guide.HLP,line=2::ERROR: Undefined entry "B"'
run_step "$work/with" 1 '::warning file=-lead.src,line=1::WARNING: entry "C" defined, but never used'
run_step "$work/none" 0 ''
mkdir "$work/unreadable"
git -C "$work/unreadable" init -q .
printf '.ENTRY A\r\n~a~A~\r\n.END\r\n' >"$work/unreadable/gone.hlp"
git -C "$work/unreadable" add -A
# A tracked help source that is gone from the work tree cannot be checked.
rm "$work/unreadable/gone.hlp"
run_step "$work/unreadable" 2 "Cannot open the file"
echo "workflow: $passed passed, $failed failed"
[ $failed = 0 ]
