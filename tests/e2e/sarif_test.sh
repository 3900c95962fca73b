#!/usr/bin/env bash
# topicvet-ci's SARIF against a real validator, the SARIF SDK's multitool,
# with its own rules and GitHub's (those of code scanning): the log must
# draw no error and no warning from either, but for SARIF2005 (no
# informationUri) while the project has no address; and it must hold each
# message with its rule, level, relative URI and line. The multitool is its
# native binary: the npm shim splits the ';' of --rule-kind.
# Usage: sarif_test.sh TOPICVET_CI SARIF_MULTITOOL
set -u
ci=$(realpath "$1")
multitool=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

mkdir 'help dir'
printf '.ENTRY A\r\n.x%%\r\n\tb ~c\r\n.END\r\n' >'help dir/odd name.hlp'
printf '.ENTRY A\r\nSee ~b~B~.\r\n.END\r\n' >links.hlp
"$ci" --format=sarif 'help dir/odd name.hlp' links.hlp missing.hlp >log.sarif
status=$?
[ $status = 2 ] || { echo "FAIL: exit status $status, expected 2"; exit 1; }

# The validator exits 0 whatever it finds: it prints each finding as
# FILE(LINE,COLUMN): error|warning ID: TEXT. The log with --hints, whose
# rules are more, is held to the same.
"$ci" --hints --format=sarif 'help dir/odd name.hlp' links.hlp missing.hlp >hints.sarif
for log in log.sarif hints.sarif; do
  DOTNET_SYSTEM_GLOBALIZATION_INVARIANT=1 "$multitool" validate \
    --rule-kind 'Gh;Sarif' "$log" -o "checked-$log" >validator.out 2>&1
  if ! grep -q 'Analysis completed successfully' validator.out; then
    echo "FAIL: the validator did not run on $log:"
    cat validator.out
    exit 1
  fi
  if grep -E ': (error|warning) [A-Z]+[0-9]+:' validator.out |
    grep -v ': warning SARIF2005:'; then
    echo "FAIL: the validator finds the above in $log"
    exit 1
  fi
done
python3 - <<'PY' || exit 1
import json, sys
checked = json.load(open("checked-log.sarif"))
errors = [r for run in checked["runs"] for r in run.get("results", [])
          if r.get("level") == "error"]
for r in errors:
    print("FAIL: the validator says", r["ruleId"], json.dumps(r["message"]))
log = json.load(open("log.sarif"))
run = log["runs"][0]
rules = [r["id"] for r in run["tool"]["driver"]["rules"]]
got = []
for r in run["results"]:
    loc = r["locations"][0]["physicalLocation"]
    assert rules[r["ruleIndex"]] == r["ruleId"], r
    got.append("%s %s %s %s" % (r["ruleId"], r["level"],
                                loc["artifactLocation"]["uri"],
                                loc.get("region", {}).get("startLine")))
want = [
    "bad-command error help%20dir/odd%20name.hlp 2",
    "tabs warning help%20dir/odd%20name.hlp 3",
    "bad-link error help%20dir/odd%20name.hlp 3",
    "empty-entry warning help%20dir/odd%20name.hlp 4",
    "never-used warning help%20dir/odd%20name.hlp 1",
    "never-used warning links.hlp 1",
    "undefined-entry error links.hlp 2",
]
notes = run["invocations"][0].get("toolExecutionNotifications", [])
if [n["locations"][0]["physicalLocation"]["artifactLocation"]["uri"]
        for n in notes] != ["missing.hlp"]:
    print("FAIL: the notifications are", json.dumps(notes))
    sys.exit(1)
if got != want:
    print("FAIL: the results are\n  " + "\n  ".join(got))
    sys.exit(1)
if errors:
    sys.exit(1)
print("sarif: valid, %d results" % len(got))
PY
