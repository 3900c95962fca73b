#!/usr/bin/env bash
# The pre-commit hook in a scratch repository, through Debian's pre-commit,
# with the recipe's configuration as written: a commit of a help source with
# a message is refused, a clean one goes through, and files that are no help
# sources are not checked. The hook's repository is made here from the
# source tree's hook definitions, so that no Git checkout is needed.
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

mkdir "$work/hooks" "$work/repo"
cp "$root/.pre-commit-hooks.yaml" "$work/hooks/"
git -C "$work/hooks" init -q .
git -C "$work/hooks" add .pre-commit-hooks.yaml
git -C "$work/hooks" commit -q -m hooks
commit_id=$(git -C "$work/hooks" rev-parse HEAD)

cd "$work/repo" || exit 1
git init -q .
# The recipe's configuration, its repository and commit those made here.
sed -n '/^repos:$/,/^```$/p' "$root/contrib/README.md" | sed '$d' |
  sed "s|https://example.org/topicvet.git|$work/hooks|; s|rev: COMMIT|rev: $commit_id|" \
    >.pre-commit-config.yaml
grep -q "rev: $commit_id" .pre-commit-config.yaml ||
  { echo "FAIL: the recipe's pre-commit configuration is not as expected"; exit 1; }
pre-commit install >/dev/null || { echo "FAIL: pre-commit install"; exit 1; }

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
# A staged name that begins with '-' is a file, not an option.
printf '.ENTRY A\r\nSee ~b~B~.\r\n.END\r\n' >-x.hlp
commit "a help source named -x.hlp with a message" refused -- -x.hlp
grep -q 'x.hlp(2): ERROR: Undefined entry "B"' "$work/log" ||
  { failed=$((failed + 1)); echo "FAIL: -x.hlp was not checked"; tail -n 5 "$work/log"; }
git reset -q
rm -- -x.hlp
printf '.ENTRY A\r\nSee ~a~A~.\r\n.END\r\n' >-y.hlp
commit "a clean help source named -y.hlp" accepted -- -y.hlp

echo "pre-commit: $passed passed, $failed failed"
[ $failed = 0 ]
