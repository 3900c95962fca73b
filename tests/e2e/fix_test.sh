#!/usr/bin/env bash
# topicvet-ci --fix and --diff on copies of a help source with a fault of
# each kind: the fixed bytes, the report of what is left and its status, a
# diff that patch(1) applies to the same bytes, refusals that change
# nothing, and a baseline that applies to what is left.
#   fix_test.sh TOPICVET_CI
set -u
ci=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
printf '.entry Start\r\nSee\t~the end~end~ and ~nowhere~Nowhere~.\r\n.End \r\n' >h.hlp
printf '.ENTRY End\r\nopen\r\n.ENTRY Other\r\n~back~start~\r\n' >>h.hlp
cp h.hlp orig.hlp
printf '.ENTRY Start\r\nSee     ~the end~End~ and ~nowhere~Nowhere~.\r\n.END\r\n' >want.hlp
printf '.ENTRY End\r\nopen\r\n.END\r\n.ENTRY Other\r\n~back~Start~\r\n.END\r\n' >>want.hlp

# --diff changes nothing, exits 1, and patch(1) makes of it what --fix does.
"$ci" --diff h.hlp >fix.diff
status=$?
[ $status = 1 ] || fail "--diff exited $status, not 1"
cmp -s h.hlp orig.hlp || fail "--diff changed the file"
mkdir patched && cp orig.hlp patched/h.hlp
(cd patched && patch -s -p1 <../fix.diff) || fail "patch refused the diff"
cmp -s patched/h.hlp want.hlp || fail "the patched file is not the fixed one"

# --fix rewrites the file, keeps its mode, and reports what is left.
chmod 640 h.hlp
"$ci" --fix h.hlp >report 2>said
status=$?
# It says what it changed, by kind and count, a line a file.
[ "$(cat said)" = "topicvet-ci: h.hlp: fixed 1 tab, 1 missing-end, 1 end-before-entry, 2 command-case, 2 target-case" ] ||
  fail "--fix said: $(cat said)"
cmp -s h.hlp want.hlp || fail "--fix wrote $(od -c h.hlp | head -5)"
[ "$(stat -c %a h.hlp)" = 640 ] || fail "--fix lost the mode"
[ $status = 1 ] || fail "--fix exited $status with a message left"
grep -q 'Undefined entry "Nowhere"' report || fail "the report lacks what is left"
grep -q 'entry "Other" defined, but never used' report ||
  fail "the report lacks what is left"
[ "$(grep -c . report)" = 3 ] || fail "the report holds more: $(cat report)"
"$ci" --diff h.hlp >again.diff
status=$?
[ $status = 0 ] && [ ! -s again.diff ] || fail "a fixed file has fixes pending"

# A baseline applies to what is left.
"$ci" --write-baseline=base h.hlp >/dev/null
cp orig.hlp h.hlp
"$ci" --fix --ignore=base h.hlp >report
status=$?
[ $status = 0 ] || fail "--fix with a baseline of what is left exited $status"

# Kinds by name, by the rule they mend, and stray-tilde only when named.
printf '.ENTRY A\r\n~a~A~ ~b\r\n\ta\r\n.END\r\n' >k.hlp
"$ci" --fix=open-entry,tabs k.hlp >/dev/null
[ "$(sed -n 3p k.hlp)" = "$(printf '        a\r')" ] || fail "--fix=tabs"
grep -q '~b' k.hlp || fail "stray-tilde ran unasked"
"$ci" --fix=stray-tilde k.hlp >/dev/null
status=$?
grep -q '\\~b' k.hlp && [ $status = 0 ] || fail "--fix=stray-tilde: $status"
"$ci" --fix=bogus k.hlp 2>err
[ $? = 2 ] && grep -q "no fix is named 'bogus'" err || fail "an unknown kind"

# Refused: a link, a file with two names; nothing is written, status 2.
cp orig.hlp h.hlp
cp orig.hlp other.hlp
ln -s h.hlp link.hlp
"$ci" --fix other.hlp link.hlp 2>err
status=$?
[ $status = 2 ] || fail "a link: status $status"
grep -q 'symbolic link' err || fail "a link: $(cat err)"
cmp -s other.hlp orig.hlp && cmp -s h.hlp orig.hlp || fail "a refusal changed a file"
ln h.hlp twice.hlp
"$ci" --fix h.hlp 2>err
[ $? = 2 ] && grep -q '2 hard links' err || fail "two names: $(cat err)"
cmp -s h.hlp orig.hlp || fail "a refusal changed the file"

# A file that cannot be replaced: its folder is read-only (not for root).
if [ "$(id -u)" != 0 ]; then
  mkdir ro && cp orig.hlp ro/h.hlp && cp orig.hlp ro2.hlp && chmod 555 ro
  "$ci" --fix ro2.hlp ro/h.hlp 2>err
  [ $? = 2 ] || fail "a read-only folder: not status 2"
  cmp -s ro2.hlp orig.hlp && cmp -s ro/h.hlp orig.hlp || fail "a failed run changed a file"
  chmod 755 ro
fi

# A name with a blank: patch(1) reads it whole from the diff.
cp orig.hlp "User Guide.hlp"
"$ci" --diff "User Guide.hlp" >blank.diff
mkdir blank && cp orig.hlp "blank/User Guide.hlp"
(cd blank && patch -s -p1 <../blank.diff) || fail "patch refused a blank name"
cmp -s "blank/User Guide.hlp" want.hlp || fail "a blank name: not the fixed file"

# A file without a last line end: its last line is no other line of the
# same text with one, and patch(1) makes of the diff what --fix does.
mkdir last
for text in '.ENTRY A\n~b~B~\n.END\n.ENTRY B\n~a~A~\n.END' '.END\n.END' '..END'; do
  printf '%b' "$text" >last/p.hlp
  cp last/p.hlp last/q.hlp
  "$ci" --diff last/p.hlp >last.diff
  "$ci" --fix last/q.hlp >/dev/null 2>&1
  patch -s -p1 last/p.hlp <last.diff >/dev/null 2>&1
  cmp -s last/p.hlp last/q.hlp || fail "a diff without a last line end: $text"
done

# Owner, group and a read-only mode, where root can show them: the fixed
# file keeps its owner and group, as root or as a member of the group; a
# group the fixer cannot give is refused, as is a file of mode 0444.
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  as_nobody() { setpriv --reuid=65534 --regid=65534 --groups=100 "$@"; }
  chmod 755 "$work" && mkdir shared && chmod 777 shared
  cp orig.hlp shared/theirs.hlp && chown 1234:1235 shared/theirs.hlp
  "$ci" --fix shared/theirs.hlp >/dev/null
  [ "$(stat -c %u:%g shared/theirs.hlp)" = 1234:1235 ] ||
    fail "root's fix took the owner: $(stat -c %u:%g shared/theirs.hlp)"
  cp orig.hlp shared/group.hlp && chown 65534:100 shared/group.hlp
  as_nobody "$ci" --fix shared/group.hlp >/dev/null
  [ "$(stat -c %u:%g shared/group.hlp)" = 65534:100 ] && cmp -s shared/group.hlp want.hlp ||
    fail "a member's fix: $(stat -c %u:%g shared/group.hlp)"
  cp orig.hlp shared/root.hlp && chown 65534:0 shared/root.hlp
  as_nobody "$ci" --fix shared/root.hlp 2>err
  [ $? = 2 ] && grep -q 'keep its group (0)' err && cmp -s shared/root.hlp orig.hlp ||
    fail "a group that cannot be kept: $(cat err)"
  cp orig.hlp shared/kept.hlp && chown 65534:65534 shared/kept.hlp &&
    chmod 444 shared/kept.hlp
  as_nobody "$ci" --fix shared/kept.hlp 2>err
  [ $? = 2 ] && grep -q 'is read-only (mode 0444)' err && cmp -s shared/kept.hlp orig.hlp ||
    fail "a file of mode 0444: $(cat err)"
  [ -z "$(find shared -name '.*')" ] || fail "left: $(find shared -name '.*')"
fi

# Standard output that is an input is refused before anything is fixed.
cp orig.hlp h.hlp
"$ci" --fix h.hlp other.hlp >>other.hlp 2>err
[ $? = 2 ] && grep -q 'it is the file being checked' err || fail "--fix into an input: $(cat err)"
cmp -s h.hlp orig.hlp || fail "--fix into an input changed a file"

# Without --fix, the same report as before.
cp orig.hlp h.hlp
"$ci" h.hlp >plain
"$ci" --diff h.hlp >/dev/null
"$ci" h.hlp >plain2
cmp -s plain plain2 || fail "--diff changed the report after it"
[ $failed = 0 ] && echo "fix: all cases passed"
exit $failed
