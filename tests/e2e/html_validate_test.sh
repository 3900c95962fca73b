#!/usr/bin/env bash
# Every page of topicvet-html's export of the fixture, and of the examples,
# as a page per entry and as one page, through the Nu Html Checker (0
# errors) and linkchecker (0 broken links or anchors).
#   html_validate_test.sh TOPICVET_HTML VNU_JAR SOURCE...
set -u
html=$1 vnu=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# linkchecker, run as root, reads as nobody.
chmod 755 "$work"
# Links to an anchor of a page count too: the plugin that checks them.
printf '[AnchorCheck]\n' >"$work/linkcheckerrc"
failed=0
n=0
for source in "$@"; do
  for mode in pages single; do
    n=$((n + 1))
    site=$work/site$n
    flags=()
    [ "$mode" = single ] && flags=(--single)
    if ! "$html" "${flags[@]}" "$source" -o "$site"; then
      echo "FAIL: topicvet-html $mode $(basename "$source")"
      failed=1
      continue
    fi
    chmod -R a+rX "$site"
    if ! out=$(java -jar "$vnu" --errors-only "$site"/*.html 2>&1) ||
      [ -n "$out" ]; then
      echo "FAIL: the Nu Html Checker on $mode of $(basename "$source"):"
      echo "$out"
      failed=1
    fi
    if ! out=$(linkchecker -f "$work/linkcheckerrc" --no-status \
      --check-extern "$site/index.html" 2>&1) ||
      ! grep -q ' 0 warnings found. 0 errors found.' <<<"$out"; then
      echo "FAIL: linkchecker on $mode of $(basename "$source"):"
      echo "$out"
      failed=1
    else
      echo "$mode of $(basename "$source"): $(echo "$out" |
        grep -o '[0-9]* links in [0-9]* URLs checked')"
    fi
  done
done
[ $failed = 0 ] && echo "html_validate: $n sites valid, no broken link"
exit $failed
