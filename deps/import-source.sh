#!/usr/bin/env bash
# Imports a Debian source package of one of our dependencies into deps/sources, where the
# library build takes it from: unpacked as Debian unpacks it (its own patches applied),
# pruned to what the build reads, and recorded; then says of each of our patches for it
# whether it still applies, so that any rework is named before anything is built.
#   deps/import-source.sh PACKAGE VERSION SUITE   from this machine's Debian mirror
#                                                 (raylib 6.0+ds-2 sid, glfw3 3.4-3 trixie)
#   deps/import-source.sh --dsc FILE SUITE        from a source package already on disk
# The package's name says which patches are its: deps/patches/raylib/ for raylib,
# deps/patches/glfw/ for glfw3. HELLO_DEPS (the deps folder; this one's by default) lets
# the test of this script import into a folder of its own.
#
# apt runs with a private configuration under build/deps/apt (its own sources list, lists
# and cache), so the system's apt set-up is never changed. apt checks the signed Release
# files and the .dsc's checksums; dpkg-source checks the tarballs against the .dsc.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=tools/setup-common.sh
. "$(dirname "$0")/../tools/setup-common.sh"

usage_line="deps/import-source.sh PACKAGE VERSION SUITE | deps/import-source.sh --dsc FILE SUITE"
[ $# -eq 3 ] || usage "$usage_line"
deps=${HELLO_DEPS:-$checkout/deps}
lock_checkout
work=$(mktemp -d "${TMPDIR:-/tmp}/hello-raylib-import-XXXXXX")
trap 'rm -rf "$work"' EXIT
logs=$checkout/build/deps
mkdir -p "$logs"

if [ "$1" = --dsc ]; then
  [ -f "$2" ] || fail "no source package $2"
  dsc=$(cd "$(dirname "$2")" && pwd -P)/$(basename "$2")
  suite=$3
else
  package=$1 version=$2 suite=$3
  # Only what the build uses: its two libraries, or a package imported before.
  case $package in
    raylib | glfw3) ;;
    *) [ -f "$deps/sources/$package.txt" ] || fail "the build uses only raylib and glfw3, not $package; import one of those" ;;
  esac
  mirror=$(debian_mirror)
  [ -n "$mirror" ] || fail "no Debian mirror for this release in the apt sources; add one to /etc/apt/sources.list"
  apt_dir=$checkout/build/deps/apt
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d"
  keyring=/usr/share/keyrings/debian-archive-keyring.gpg
  echo "deb-src [signed-by=$keyring] $mirror $suite main" >"$apt_dir/sources.list"
  apt_opts=(
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
    -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
    -o "Dir::State::Lists=$apt_dir/lists"
    -o "Dir::Cache=$apt_dir/cache"
    -o APT::Sandbox::User=root
  )
  echo "==> reading the source package list of $suite"
  # Any error fails the update, so that an unreachable mirror is said as such.
  limited 600 "$apt_dir/update.log" apt-get "${apt_opts[@]}" -q update --error-on=any ||
    fail "reading the source package list of $suite failed: $cause"
  echo "==> fetching $package $version"
  # apt-get source downloads into the working directory; run in this shell, not a
  # subshell, so that the cause of a failure reaches the line below.
  here=$PWD
  cd "$work"
  limited 900 "$logs/import-fetch.log" apt-get "${apt_opts[@]}" -q --download-only source "$package=$version" ||
    fail "fetching the source package $package $version of $suite failed: $cause"
  cd "$here"
  dsc=$(newest "$work/${package}"_*.dsc)
fi

package=$(sed -n 's/^Source: //p' "$dsc")
version=$(sed -n 's/^Version: //p' "$dsc")
if [ -z "$package" ] || [ -z "$version" ]; then
  fail "$dsc names no Source and Version; is it a .dsc?"
fi
case $package in
  glfw3) patches=glfw ;;
  *) patches=$package ;;
esac
# The .dsc was checked by apt against the signed index (or is the caller's own); the
# maintainer's own signature on it cannot be checked without debian-keyring, and needs not be.
echo "==> unpacking $package $version"
dpkg-source -q -x "$dsc" "$work/tree" >"$logs/import-unpack.log" 2>&1 ||
  fail "could not unpack $dsc; see $logs/import-unpack.log"

"$checkout/deps/prune-source.sh" "$work/tree"

mkdir -p "$deps/sources"
{
  echo "# $package as deps/sources/$package holds it, imported by deps/import-source.sh; the"
  echo "# library build checks the kept tree against kept-sha256 on every build."
  echo "package: $package"
  echo "version: $version"
  echo "suite: $suite"
  echo "dsc: $(basename "$dsc") $(sha256sum "$dsc" | cut -d' ' -f1)"
  sed -n '/^Checksums-Sha256:/,/^[^ ]/{s/^ \([0-9a-f]\{64\}\) [0-9]* \(.*\)/file: \2 \1/p}' "$dsc"
  echo "kept-sha256: $(tree_checksum "$work/tree")"
} >"$work/record"
rm -rf "${deps:?}/sources/$package"
mv "$work/tree" "$deps/sources/$package"
mv "$work/record" "$deps/sources/$package.txt"
echo "==> $package $version is in ${deps#"$checkout"/}/sources/$package, recorded in ${deps#"$checkout"/}/sources/$package.txt"

# Each of our patches, in the order of its series, tried on a copy with those before it
# applied, exactly as the build applies them: no fuzz.
lost=()
if [ -f "$deps/patches/$patches/series" ]; then
  cp -a "$deps/sources/$package" "$work/patched"
  while read -r patch; do
    case $patch in '' | '#'*) continue ;; esac
    if patch -d "$work/patched" -p1 --fuzz=0 --no-backup-if-mismatch --force --silent <"$deps/patches/$patches/$patch" >/dev/null 2>&1; then
      echo "applies: $patch"
    else
      echo "does not apply: $patch"
      lost+=("$patch")
    fi
  done <"$deps/patches/$patches/series"
fi
[ ${#lost[@]} -eq 0 ] ||
  fail "${#lost[@]} of our patches for $package no longer apply to $version (${lost[*]}); rework them against deps/sources/$package before building (docs/library.md)"
