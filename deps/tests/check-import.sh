#!/usr/bin/env bash
# deps/import-source.sh on a small fixture, offline: a made-up source package with an
# example program and a project template in it, and two patches of ours for it, one that
# still applies and one that no longer does. The import keeps the sources pruned and
# recorded, names each patch as applying or not, and fails, naming the one to rework; and a
# fetch from the mirror that fails says why in one line.
#   deps/tests/check-import.sh WORK_DIR
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=tools/setup-common.sh
. "$(dirname "$0")/../../tools/setup-common.sh"
[ $# -eq 1 ] || usage "deps/tests/check-import.sh WORK_DIR"
work=$1
rm -rf "$work"
mkdir -p "$work/fixture-1.0/src" "$work/fixture-1.0/examples" "$work/fixture-1.0/projects/template" \
  "$work/fixture-1.0/debian/source" "$work/deps/patches/fixture"
work=$(cd "$work" && pwd -P)
failures=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}

# The made-up package: a library, an example program, a project template, and Debian's files.
tree=$work/fixture-1.0
printf 'int answer(void)\n{\n    return 41;\n}\n' >"$tree/src/answer.c"
echo 'int main(void) { return 0; }' >"$tree/examples/demo.c"
echo 'a template' >"$tree/projects/template/README"
echo 'What changed, release by release' >"$tree/CHANGELOG"
echo 'Do as you like with it' >"$tree/LICENSE"
printf 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n' >"$tree/debian/copyright"
echo '3.0 (native)' >"$tree/debian/source/format"
printf 'Source: fixture\nMaintainer: Nobody <nobody@example.org>\n\nPackage: fixture\nArchitecture: any\nDescription: a fixture\n' \
  >"$tree/debian/control"
printf 'fixture (1.0) unstable; urgency=medium\n\n  * A fixture.\n\n -- Nobody <nobody@example.org>  Thu, 24 Dec 2026 12:00:00 +0000\n' \
  >"$tree/debian/changelog"
(cd "$work" && dpkg-source -q -b fixture-1.0) >"$work/build.log" 2>&1 || fail "could not make the fixture; see $work/build.log"

# Two patches of ours: one that applies, one written for another version.
cat >"$work/deps/patches/fixture/applies.patch" <<'PATCH'
Description: The right answer
--- a/src/answer.c
+++ b/src/answer.c
@@ -1,4 +1,4 @@
 int answer(void)
 {
-    return 41;
+    return 42;
 }
PATCH
cat >"$work/deps/patches/fixture/stale.patch" <<'PATCH'
Description: Written for a version that had another function
--- a/src/answer.c
+++ b/src/answer.c
@@ -1,4 +1,4 @@
 int question(void)
 {
-    return 6 * 9;
+    return 6 * 7;
 }
PATCH
printf 'applies.patch\nstale.patch\n' >"$work/deps/patches/fixture/series"

status=0
HELLO_DEPS=$work/deps "$checkout/deps/import-source.sh" --dsc "$work/fixture_1.0.dsc" unstable \
  >"$work/out" 2>"$work/err" </dev/null || status=$?
kept=$work/deps/sources/fixture
record=$work/deps/sources/fixture.txt
check "it fails, naming the patch to rework in one line" \
  "[ $status -eq 1 ] && [ \"\$(wc -l <'$work/err')\" -eq 1 ] && grep -q '^error: 1 of our patches for fixture no longer apply to 1.0 (stale.patch); rework them' '$work/err'"
check "it names each patch" "grep -qx 'applies: applies.patch' '$work/out' && grep -qx 'does not apply: stale.patch' '$work/out'"
check "the library's source is kept, unpatched" "grep -q 'return 41;' '$kept/src/answer.c'"
check "no example program or project template is kept" "[ ! -e '$kept/examples' ] && [ ! -e '$kept/projects' ]"
check "no upstream document and of Debian's packaging only its copyright and changelog are kept, the licence too" \
  "[ ! -e '$kept/CHANGELOG' ] && [ -f '$kept/LICENSE' ] && [ \"\$(ls '$kept/debian')\" = \"\$(printf 'changelog\\ncopyright')\" ]"
check "the record names the package, its version and suite, and the .dsc's checksum" \
  "[ \"\$(stamp_value '$record' version)\" = 1.0 ] && [ \"\$(stamp_value '$record' suite)\" = unstable ] &&
   [ \"\$(stamp_value '$record' dsc)\" = \"fixture_1.0.dsc \$(sha256sum '$work/fixture_1.0.dsc' | cut -d' ' -f1)\" ]"
check "the record's checksum is that of the tree kept" "[ \"\$(stamp_value '$record' kept-sha256)\" = \"\$(tree_checksum '$kept')\" ]"

# With the stale patch reworked away, the import passes.
echo applies.patch >"$work/deps/patches/fixture/series"
status=0
HELLO_DEPS=$work/deps "$checkout/deps/import-source.sh" --dsc "$work/fixture_1.0.dsc" unstable \
  >"$work/out" 2>"$work/err" </dev/null || status=$?
check "with every patch applying it passes" "[ $status -eq 0 ] && grep -qx 'applies: applies.patch' '$work/out'"

# A fetch that fails (a version the mirror does not serve) says so in its own one line, with
# apt's words: apt here is a stand-in that reads the lists and finds no such source.
mkdir -p "$work/bin"
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
case " $* " in
  *" indextargets "*) echo "$(. /etc/os-release && echo "$VERSION_CODENAME") http://mirror.invalid/debian" ;;
  *" update "*) ;;
  *" source "*) echo "E: Unable to find a source package for fixture=9.9" >&2 && exit 100 ;;
  *) exit 100 ;;
esac
STUB
chmod +x "$work/bin/apt-get"
status=0
PATH=$work/bin:$PATH HELLO_DEPS=$work/deps "$checkout/deps/import-source.sh" fixture 9.9 unstable \
  >"$work/out" 2>"$work/err" </dev/null || status=$?
check "a fetch that fails says why in one line" \
  "[ $status -eq 1 ] && [ \"\$(wc -l <'$work/err')\" -eq 1 ] &&
   grep -q '^error: fetching the source package fixture 9.9 of unstable failed: E: Unable to find a source package for fixture=9.9' '$work/err'"

status=0
PATH=$work/bin:$PATH HELLO_DEPS=$work/deps "$checkout/deps/import-source.sh" hello 2.10-3 bookworm \
  >"$work/out" 2>"$work/err" </dev/null || status=$?
check "a package the build does not use is refused in one line" \
  "[ $status -eq 1 ] && [ \"\$(wc -l <'$work/err')\" -eq 1 ] &&
   grep -q '^error: the build uses only raylib and glfw3, not hello; import one of those' '$work/err' &&
   [ ! -e '$work/deps/sources/hello' ]"

[ "$failures" -eq 0 ] && echo "the import of a source package: all passed"
exit "$((failures > 0))"
