#!/usr/bin/env bash
# Builds the Debian package from a build directory, checks what it holds,
# unpacks it into a scratch root and runs the installed program on an example.
# Usage: package_test.sh BUILD_DIR
set -euo pipefail
build=$(realpath "$1")
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/topicvet_*.deb)
dpkg-deb -c "$deb" | awk '{ print $6 }' >"$work/contents"
for f in ./usr/bin/topicvet ./usr/bin/topicvet-ci ./usr/bin/topicvet-strict \
         ./usr/bin/topicvet-ls ./usr/bin/topicvet-html ./usr/share/man/man1/topicvet.1.gz \
         ./usr/share/man/man1/topicvet-html.1.gz \
         ./usr/share/man/man1/topicvet-strict.1.gz ./usr/share/doc/topicvet/changelog.gz \
         ./usr/share/doc/topicvet/README.md ./usr/share/doc/topicvet/NEWS.md \
         ./usr/share/man/man1/topicvet-ci.1.gz ./usr/share/man/man1/topicvet-ls.1.gz \
         ./usr/share/doc/topicvet/copyright \
         ./usr/share/doc/topicvet/contrib/vim/compiler/topicvet.vim \
         ./usr/share/doc/topicvet/contrib/vim/syntax/topicvet.vim \
         ./usr/share/doc/topicvet/contrib/ctags/topicvet.ctags \
         ./usr/share/lintian/overrides/topicvet; do
  grep -qxF "$f" "$work/contents" || { echo "FAIL: the package lacks $f"; exit 1; }
done
if grep -E 'make_corpus|_test|fuzz' "$work/contents"; then
  echo "FAIL: the package holds test files"
  exit 1
fi
dpkg-deb -f "$deb" Depends | grep -q libc6 || { echo "FAIL: no dependencies"; exit 1; }

dpkg -x "$deb" "$work/root"
mkdir "$work/run"
cp "$root/examples/clean.hlp" "$work/run/"
(cd "$work/run" && "$work/root/usr/bin/topicvet" clean.hlp >stdout)
cmp "$work/run/stdout" "$root/tests/golden/example_clean/stdout"
cmp "$work/run/topicvet.out" "$root/tests/golden/example_clean/listing"
for page in topicvet topicvet-ci topicvet-ls topicvet-html; do
  MANWIDTH=80 man -l "$work/root/usr/share/man/man1/$page.1.gz" 2>&1 |
    grep -q '^NAME' || { echo "FAIL: the manual page $page does not render"; exit 1; }
done
# topicvet(1) names where the recipes are, in the package and under any
# prefix; the lintian overrides are the package's alone.
zcat "$work/root/usr/share/man/man1/topicvet.1.gz" |
  grep -qF '.IR /usr/share/doc/topicvet/contrib :' ||
  { echo "FAIL: the package's topicvet(1) names another place"; exit 1; }
cmake --install "$build" --prefix "$work/prefix" >/dev/null
zcat "$work/prefix/share/man/man1/topicvet.1.gz" |
  grep -qF ".IR $work/prefix/share/doc/topicvet/contrib :" ||
  { echo "FAIL: topicvet(1) under a prefix names another place"; exit 1; }
[ -d "$work/prefix/share/doc/topicvet/contrib" ] ||
  { echo "FAIL: no recipes under the prefix"; exit 1; }
if [ -e "$work/prefix/share/lintian" ]; then
  echo "FAIL: an install under a prefix holds lintian's overrides"
  exit 1
fi
# The installed gate runs, and finds the example clean.
(cd "$work/run" && "$work/root/usr/bin/topicvet-ci" clean.hlp) ||
  { echo "FAIL: the installed topicvet-ci"; exit 1; }
(cd "$work/run" && "$work/root/usr/bin/topicvet-html" clean.hlp -o site &&
  [ -f site/index.html ]) || { echo "FAIL: the installed topicvet-html"; exit 1; }
[ -x "$work/root/usr/bin/topicvet-strict" ] ||
  { echo "FAIL: topicvet-strict is not executable"; exit 1; }
# Debian's checker, at its most particular: no tag at all (error, warning,
# information, pedantic or experimental) but those that the package's
# overrides accept, each with its reason.
if command -v lintian >/dev/null; then
  lintian -I --pedantic -E "$deb" >"$work/lintian" 2>/dev/null || true
  if grep -E '^[EWIPX]: ' "$work/lintian"; then
    echo "FAIL: lintian finds the above"
    exit 1
  fi
elif [ "${TOPICVET_REQUIRE_TOOLS:-0}" = 1 ]; then
  echo "FAIL: needs lintian, which is not installed"
  exit 1
fi
echo "package: $(basename "$deb") holds and runs what it should"
