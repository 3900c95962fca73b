#!/usr/bin/env bash
# The pre-commit hook in a scratch repository, through Debian's pre-commit:
# a commit of a help source with a message is refused, a clean one goes
# through, and files that are no help sources are not checked.
# Usage: precommit_test.sh SOURCE_ROOT TOPICVET_CI
set -u
root=$(realpath "$1")
ci_dir=$(dirname "$(realpath "$2")")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PRE_COMMIT_HOME=$work/cache PATH=$ci_dir:$PATH
export GIT_AUTHOR_NAME=Tester GIT_AUTHOR_EMAIL=tester@example.org
export GIT_COMMITTER_NAME=Tester GIT_COMMITTER_EMAIL=tester@example.org
failed=0 passed=0

mkdir "$work/repo"
cd "$work/repo" || exit 1
git init -q .
# The repository's own hook runs the project's hook definitions as they
# stand in the source tree, committed or not.
cat >.git/hooks/pre-commit <<HOOK
#!/bin/sh
exec pre-commit try-repo "$root" topicvet
HOOK
chmod +x .git/hooks/pre-commit

commit() {  # name, expected outcome (refused|accepted), files...
  local name=$1 want=$2 got
  shift 2
  git add "$@"
  if git commit -q -m "$name" >"$work/log" 2>&1; then got=accepted; else got=refused; fi
  if [ "$got" = "$want" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $name: $got, expected $want"
    tail -n 20 "$work/log"
  fi
}

printf 'plain text, no help source\r\n.bad\r\n' >notes.txt
commit "a file that is no help source" accepted notes.txt
printf '.ENTRY A\r\nSee ~b~B~.\r\n.END\r\n' >bad.HLP
commit "a help source with a message" refused bad.HLP
grep -q 'ERROR: Undefined entry "B"' "$work/log" ||
  { failed=$((failed + 1)); echo "FAIL: the refusal does not show the message"; }
git reset -q
rm bad.HLP
printf '.ENTRY A\r\nSee ~a~A~.\r\n.END\r\n' >clean.src
commit "a clean help source" accepted clean.src

echo "pre-commit: $passed passed, $failed failed"
[ $failed = 0 ]
