#!/usr/bin/env bash
# The editor and CI recipes in contrib/ read the checker's real output: each
# must find every line that carries a location, with its file, line and
# message, and no other line.
# Usage: editors_test.sh TOPICVET RECIPE
# where RECIPE is vim, emacs, vscode, github or strict: one test a recipe, so
# that a machine without an editor skips only that editor's test.
set -u
bin=$(realpath "$1")
recipe=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0 passed=0

# A name with a blank, a directory and parentheses of its own.
name='sub dir/my (1) help.hlp'
mkdir 'sub dir'
cp "$root/examples/all_messages.hlp" "$name"
printf '.ENTRY X\r\n.bad (9): line\r\n.q(5): text out side an ENTRY\r\n.END\r\n' >>"$name"
# Errors that quote what looks like a warning's location and words.
printf '.x(5): Warning - Tabs are not supported\r\n.ENTRY WARNING(7): x\r\nx\r\n.END\r\n' \
  >>"$name"
"$bin" "$name" >out.txt

# What every tool must find: the lines that begin with the name as typed and
# a line number, as file|line|message; and the editors that tell errors from
# warnings, their type too: W for the warning kinds, E for the rest.
NAME=$name perl -ne 'chomp; s/\r$//;
  print "$ENV{NAME}|$1|$2\n" if /^\Q$ENV{NAME}\E\((\d+)\): (.*)$/' out.txt >want
perl -ne 'print((/^[^|]*\|\d+\|(Warning|WARNING:|text out side)/ ? "W|" : "E|") . $_)' \
  want >want.typed
grep -qv '^$' want && [ "$(wc -l <want)" -lt "$(wc -l <out.txt)" ] ||
  { echo "FAIL: the output lacks located or unlocated lines"; exit 1; }

compare() {  # tool name, [expected list,] its list
  local expected=want tool=$1
  if [ $# = 3 ]; then
    expected=$work/expected.txt
    cat "$2" >"$expected"
    shift
  fi
  if cmp -s "$expected" "$2"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $tool:"
    diff "$expected" "$2" | head -20
  fi
}

# Vim: the compiler plugin's errorformat, on the output and through :make.
test_vim() {
  vim_list -c 'cgetfile out.txt'
  compare "vim errorformat" want.typed vim.txt
  PATH=$(dirname "$bin"):$PATH vim_list -c 'silent make' "$name"
  compare "vim :make" want.typed vim.txt
}
vim_list() {
  vim -es -u NONE -N --cmd "set rtp^=$root/contrib/vim" -c 'compiler topicvet' \
    "$@" \
    -c 'call writefile(map(getqflist(), {_, e -> (e.valid ? "" : "INVALID ") . toupper(e.type) . "|" . bufname(e.bufnr) . "|" . e.lnum . "|" . e.text}), "vim.txt")' \
    -c 'qa!' >/dev/null 2>&1
}

# Emacs: the entry in compilation-mode's list, applied as compile.el applies
# it: its TYPE, a cons (WARNING . INFO) of groups, makes a line a warning
# when the WARNING group matched. The message is what follows the location.
test_emacs() {
  emacs --batch -Q -l "$root/contrib/emacs/topicvet.el" --eval '
    (let* ((entry (assq (quote topicvet) compilation-error-regexp-alist-alist))
           (re (nth 1 entry))
           (type (nth 5 entry))
           (coding-system-for-read (quote no-conversion)))
      (with-temp-buffer
        (insert-file-contents "out.txt")
        (goto-char (point-min))
        (while (not (eobp))
          (when (looking-at re)
            (princ (format "%s|%s|%s|%s\n"
                           (if (and (consp type) (match-beginning (car type)))
                               "W" "E")
                           (match-string 1) (match-string 2)
                           (string-trim-right
                            (buffer-substring (match-end 2) (line-end-position))
                            "\r"))))
          (forward-line 1))))' >emacs.raw 2>emacs.err
  # What follows "LINE" is "): MESSAGE".
  sed 's/^\([^|]*|[^|]*|[0-9]*\)|): /\1|/' emacs.raw >emacs.txt
  compare "emacs" want.typed emacs.txt
}

# topicvet-ci's text report, whose messages without a line read FILE:
# message: each is an entry at its file (line 0), after the located ones.
ci_want() {
  # An entry left open at the end: its missing .END belongs to no line.
  printf '.ENTRY Open\r\ntext\r\n' >>"$name"
  "$(dirname "$bin")/topicvet-ci" "$name" >out-ci.txt
  NAME=$name perl -ne 'chomp;
    if (/^\Q$ENV{NAME}\E\((\d+)\): (.*)$/) {
      my ($line, $text) = ($1, $2);
      print((($text =~ /^(Warning|WARNING:|text out side)/) ? "W" : "E") .
            "|$ENV{NAME}|$line|$text\n");
    } elsif (/^\Q$ENV{NAME}\E: (.*)$/) {
      print "E|$ENV{NAME}|0|$1\n";
    }' out-ci.txt >want.ci
  grep -q '|0|Unexpected End Of File' want.ci ||
    { echo "FAIL: topicvet-ci gives the missing .END no FILE: line"; exit 1; }
}
test_vim-ci() {
  ci_want
  vim -es -u NONE -N --cmd "set rtp^=$root/contrib/vim" -c 'compiler topicvet-ci' \
    -c 'cgetfile out-ci.txt' \
    -c 'call writefile(map(getqflist(), {_, e -> (e.valid ? "" : "INVALID ") . toupper(e.type) . "|" . bufname(e.bufnr) . "|" . e.lnum . "|" . e.text}), "vim.txt")' \
    -c 'qa!' >/dev/null 2>&1
  compare "vim topicvet-ci" want.ci vim.txt
}
test_emacs-ci() {
  ci_want
  emacs --batch -Q -l "$root/contrib/emacs/topicvet.el" --eval '
    (let ((located (assq (quote topicvet) compilation-error-regexp-alist-alist))
          (whole (assq (quote topicvet-ci-file) compilation-error-regexp-alist-alist))
          (coding-system-for-read (quote no-conversion)))
      (with-temp-buffer
        (insert-file-contents "out-ci.txt")
        (goto-char (point-min))
        (while (not (eobp))
          (let ((hits 0))
            (when (looking-at (nth 1 located))
              (setq hits (1+ hits))
              (princ (format "%s|%s|%s|%s\n"
                             (if (match-beginning (car (nth 5 located))) "W" "E")
                             (match-string 1) (match-string 2)
                             (buffer-substring (+ (match-end 2) 3)
                                               (line-end-position)))))
            (when (looking-at (nth 1 whole))
              (setq hits (1+ hits))
              (princ (format "E|%s|0|%s\n" (match-string 1)
                             (buffer-substring (+ (match-end 1) 2)
                                               (line-end-position)))))
            (when (> hits 1) (princ "BOTH\n")))
          (forward-line 1))))' >emacs.txt 2>emacs.err
  compare "emacs topicvet-ci" want.ci emacs.txt
}

# VS Code and GitHub Actions: their problem matchers' regular expressions,
# one for the error kinds and one for the warning kinds, applied line by
# line as the tools do. Together they find every located line, and no line
# matches both.
node_list() {  # json file, path to the list of matchers, path in one to its pattern
  node -e '
    const fs = require("fs");
    const config = JSON.parse(fs.readFileSync(process.argv[1], "utf8"));
    const matchers = eval("config" + process.argv[2]);
    const patterns = matchers.map(m => eval("m" + process.argv[3]));
    for (const line of fs.readFileSync("out.txt", "latin1").split("\n")) {
      const hits = patterns.map(p => [p, new RegExp(p.regexp).exec(line)])
                           .filter(([, m]) => m);
      if (hits.length > 1) console.log("BOTH " + line);
      for (const [p, m] of hits) console.log(`${m[p.file]}|${m[p.line]}|${m[p.message]}`);
    }' "$1" "$2" "$3" | sort >"$4"
}
test_vscode() {
  node_list "$root/contrib/vscode/tasks.json" '.tasks[0].problemMatcher' '.pattern' vscode.txt
  sort want | compare "vscode" /dev/stdin vscode.txt
}
test_github() {
  node_list "$root/contrib/github/topicvet-matcher.json" '.problemMatcher' '.pattern[0]' github.txt
  sort want | compare "github" /dev/stdin github.txt
}
# The deprecated build-script wrapper, now topicvet-ci's: 0 for a clean
# source, 1 for one with problems, 2 for a file that cannot be read and for
# a missing file operand.
strict() {
  PATH=$(dirname "$bin"):$PATH "$root/contrib/sh/topicvet-strict" "$@" \
    >/dev/null 2>&1
  echo $?
}
test_strict() {
  cp "$root/examples/clean.hlp" clean.hlp
  local result
  result="$(strict clean.hlp) $(strict "$name") $(strict missing.hlp) $(strict)"
  if [ "$result" = "0 1 2 2" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL topicvet-strict: exit statuses $result, expected 0 1 2 2"
  fi
  # Installed in a prefix that is not on PATH, it runs the topicvet-ci
  # beside it.
  mkdir -p prefix/bin
  cp "$root/contrib/sh/topicvet-strict" "$(dirname "$bin")/topicvet-ci" prefix/bin/
  result=$(PATH=/usr/bin:/bin prefix/bin/topicvet-strict clean.hlp 2>&1; echo $?)
  if [ "$result" = "$(printf 'topicvet-strict: deprecated, use topicvet-ci\n0')" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL topicvet-strict beside topicvet-ci: $result"
  fi
}

case $recipe in
  vim | emacs | vim-ci | emacs-ci | vscode | github | strict) "test_$recipe" ;;
  *) echo "editors_test.sh: no recipe '$recipe'"; exit 2 ;;
esac
echo "editors ($recipe): $passed passed, $failed failed"
[ $failed = 0 ]
