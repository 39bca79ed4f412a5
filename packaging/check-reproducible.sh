#!/usr/bin/env bash
# Builds our raylib and GLFW, the program and its Debian package twice, from two copies of
# the checkout in folders of other names and depths, one after the other, with another
# umask, time zone and locale, and compares what each made byte for byte: the libraries
# and headers in build/deps/prefix, the program, the .deb. Names the first file that
# differs, and exits 1 if any does.
#   packaging/check-reproducible.sh CHECKOUT WORK_DIR
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=tools/setup-common.sh
. "$(dirname "$0")/../tools/setup-common.sh"
[ $# -eq 2 ] || usage "packaging/check-reproducible.sh CHECKOUT WORK_DIR"
src=$(cd "$1" && pwd -P)
work=$2
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd -P)

# One copy of the checkout's files, committed or not, without its build or history, built
# in DIR with the umask, time zone and locale given.
#   build_copy DIR UMASK TZ LOCALE
build_copy() {
  local dir=$1
  mkdir -p "$dir"
  tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$dir" -xf -
  echo "==> building in $dir (umask $2, TZ=$3, LC_ALL=$4)"
  (
    cd "$dir"
    umask "$2"
    export TZ=$3 LC_ALL=$4
    unset CMAKE_PREFIX_PATH
    deps/build-raylib.sh
    # Without the tests, which the package's install would otherwise build first.
    cmake --preset default -DBUILD_TESTING=OFF
    cmake --build --preset default -j "$(nproc)" --target hello-raylib packaging_docs
    cmake --build --preset default --target deb
  ) >"$dir.log" 2>&1 || fail "the build in $dir failed; see $dir.log"
}

build_copy "$work/one" 022 UTC0 C
build_copy "$work/a/second/copy" 077 XYZ-13 C.UTF-8

# What each made, by its path in the copy.
made() {
  (cd "$1" && find build/deps/prefix/lib -name '*.a' && find build/deps/prefix/include -type f &&
    echo build/hello-raylib && ls build/hello-raylib_*.deb) | LC_ALL=C sort
}
[ "$(made "$work/one")" = "$(made "$work/a/second/copy")" ] ||
  fail "the two builds made other files: $(diff <(made "$work/one") <(made "$work/a/second/copy") | grep '^[<>]' | head -n 3 | tr '\n' ' ')"
count=0
while read -r file; do
  cmp -s "$work/one/$file" "$work/a/second/copy/$file" ||
    fail "the two builds differ first in $file ($work/one/$file and $work/a/second/copy/$file)"
  count=$((count + 1))
done < <(made "$work/one")
echo "the same bytes in both builds: all $count files (the libraries, their headers, the program, the package)"
rm -rf "$work"
