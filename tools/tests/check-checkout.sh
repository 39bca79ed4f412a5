#!/usr/bin/env bash
# shellcheck disable=SC2317  # the functions below are run through check, which it does not follow
# The checkout where a user may have it, in a copy of this one with its library build:
# reached through a symbolic link it configures to the same tests as where it is; moved
# after ./run.sh built and ran the program there, ./run.sh (started with sh, too) builds
# and runs it again and the build has the same tests; and `cmake --install` after ./run.sh
# installs every file into a prefix, building what ./run.sh did not, and its uninstall
# leaves nothing; and in a folder whose name is not ASCII, under LC_ALL=C, ./run.sh and the
# package (and, without file installed, a line saying to install it). Prints one line per
# check and exits 1 if any failed.
#   tools/tests/check-checkout.sh CHECKOUT
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=tools/setup-common.sh
. "$(dirname "$0")/../setup-common.sh"
[ $# -eq 1 ] || usage "tools/tests/check-checkout.sh CHECKOUT"
src=$(cd "$1" && pwd -P)
[ -n "${CMAKE_PREFIX_PATH:-}" ] || [ -f "$src/build/deps/prefix/built-from.txt" ] ||
  fail "no library build in $src; run ./test.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/hello-raylib-checkout-XXXXXX")
trap 'rm -rf "$work"' EXIT
# The checkout's files, committed or not, and its library builds, without its own build.
mkdir -p "$work/here/build/deps"
tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$work/here" -xf -
for prefix in prefix stock-prefix; do
  [ ! -d "$src/build/deps/$prefix" ] || cp -a "$src/build/deps/$prefix" "$work/here/build/deps/"
done

failures=0
check() {
  local what=$1
  shift
  if "$@" >"$work/out" 2>&1; then
    echo "ok: $what"
  else
    echo "FAILED: $what"
    sed 's/^/    /' "$work/out" | tail -n 20
    failures=$((failures + 1))
  fi
}
tests_of() { ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p'; }
same_tests() { diff <(tests_of "$1") "$work/tests"; }
linked_tests() { (cd "$work/linked" && cmake --preset default && same_tests build); }
# ./run.sh with no display, ending with the headless run's last line.
runs() { (cd "$1" && shift && env -u DISPLAY "$@" </dev/null) && grep -q 'the program exited with status 0$' "$work/out"; }

check "./run.sh where the checkout is" runs "$work/here" ./run.sh
tests_of "$work/here/build" >"$work/tests"
ln -s here "$work/linked"
check "configured through a link, the same $(wc -l <"$work/tests") tests" linked_tests
mv "$work/here" "$work/moved"
check "./run.sh after the checkout moved" runs "$work/moved" ./run.sh
check "moved, the same tests" same_tests "$work/moved/build"
check "sh run.sh" runs "$work/moved" sh run.sh

# What ./run.sh built, and the rest built by the install itself; every file installed.
check "cmake --install after ./run.sh" cmake --install "$work/moved/build" --prefix "$work/installed"
expected="bin/hello-raylib
share/applications/hello-raylib.desktop
share/doc/hello-raylib/changelog.gz
share/doc/hello-raylib/copyright
share/icons/hicolor/scalable/apps/hello-raylib.svg
share/man/man6/hello-raylib.6.gz
share/metainfo/io.github.hello_raylib.hello_raylib.metainfo.xml"
check "every file installed" diff <(cd "$work/installed" && find . -type f | sed 's|^\./||' | sort) <(echo "$expected")

# Uninstalled as docs/installing.md says: nothing is left, not even an empty folder.
uninstalled() {
  (cd "$work/moved" && bash -c "$(sed -n '/# uninstall:/{n;p;n;p}' docs/installing.md)") || return 1
  [ ! -e "$work/installed" ] || { find "$work/installed" | head -n 5 && return 1; }
}
check "uninstalled as docs/installing.md says, nothing left" uninstalled

# A folder whose name is not ASCII, under a locale that knows only ASCII.
mv "$work/moved" "$work/naïve-ü✓"
check "./run.sh in a folder named naïve-ü✓, with LC_ALL=C" runs "$work/naïve-ü✓" env LC_ALL=C ./run.sh
check "the package there, with LC_ALL=C" env LC_ALL=C cmake --build "$work/naïve-ü✓/build" --target deb
# ... having built the program and its docs, not the tests, which cpack's install once built first.
check "the package's build built no test" test ! -e "$work/naïve-ü✓/build/tests/loop_test"

# Without file (a minimal Debian's lot, which ./run.sh does not install): the package's
# build says what to install.
without_file() {
  mkdir -p "$work/no-file"
  local tool
  for tool in /usr/bin/* /bin/*; do
    [ "${tool##*/}" = file ] || [ -e "$work/no-file/${tool##*/}" ] || ln -s "$tool" "$work/no-file/"
  done
  ! PATH=$work/no-file cmake --build "$work/naïve-ü✓/build" --target deb 2>"$work/no-file.err" &&
    grep -qx "error: building the package needs file and dpkg-dev; install them (apt install file dpkg-dev) or run ./test.sh, which does" \
      "$work/no-file.err"
}
check "the package without file installed, one line saying what to install" without_file

[ "$failures" -eq 0 ] && echo "the checkout where a user may have it: all passed"
exit "$((failures > 0))"
