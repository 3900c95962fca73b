#!/usr/bin/env bash
# Fetches and unpacks the Debian source package PACKAGE at VERSION into
# FOLDER/PACKAGE-VERSION, with Debian's patches applied, for a library that
# Debian builds only for this system (cpp-httplib for the Windows build).
# apt fetches it from Debian's archive and checks it against the archive's
# signed indexes, with a state of its own: the system's sources are left
# as they are.
#
# usage: cmake/debian_source.sh PACKAGE VERSION FOLDER
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 PACKAGE VERSION FOLDER" >&2
  exit 2
fi
package=$1 version=$2 folder=$3
case $package$version in
  *[!A-Za-z0-9.+~:-]*) echo "$0: not a package and version: $1 $2" >&2; exit 2 ;;
esac
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
done_mark="$folder/$package-$version.unpacked"
[ -f "$done_mark" ] && exit 0

. /etc/os-release
state="$folder/apt-state"
rm -rf "$state"
mkdir -p "$state/lists/partial" "$state/cache/archives/partial" "$state/parts"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
{
  echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $VERSION_CODENAME main"
  echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian $VERSION_CODENAME-updates main"
  echo "deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $VERSION_CODENAME-security main"
} > "$state/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$state/sources.list"
             -o "Dir::Etc::SourceParts=$state/parts"
             -o "Dir::State::Lists=$state/lists"
             -o "Dir::Cache=$state/cache")
# apt's unprivileged fetcher cannot write into a folder of root's.
[ "$(id -u)" -eq 0 ] && apt_options+=(-o APT::Sandbox::User=root)
apt-get "${apt_options[@]}" -qq update
work="$folder/$package-$version.work"
rm -rf "$work"
mkdir -p "$work"
(cd "$work" && apt-get "${apt_options[@]}" -qq source "$package=$version" >/dev/null)
unpacked=$(find "$work" -mindepth 1 -maxdepth 1 -type d | head -n 1)
rm -rf "${folder:?}/$package"
mv "$unpacked" "$folder/$package"
rm -rf "$work" "$state"
touch "$done_mark"
