#!/usr/bin/env bash
# Makes the package's copyright file from TEMPLATE: at its line @LINKED@, the copyright and
# licence of every piece of raylib and GLFW the program holds. Which pieces: the linker's
# map of the program names the libraries' objects it took, and our library build's
# compiled-from.txt the files of the kept sources each was compiled from; each file is then
# covered as Debian's own copyright file of that source covers it, or, where that says less
# than the file itself, as packaging/copyright-amended/LIBRARY does. The licence of each must
# have its text in TEMPLATE, or the file is not made. With a raylib of the user's own (no
# compiled-from.txt) raylib and GLFW are named as a whole.
#   packaging/make-copyright.sh TEMPLATE OUT MAP [PREFIX SOURCES]
# PREFIX is our library build (its built-from.txt names the patches applied), SOURCES the
# kept sources (deps/sources).
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=tools/setup-common.sh
. "$(dirname "$0")/../tools/setup-common.sh"
[ $# -eq 3 ] || [ $# -eq 5 ] || usage "packaging/make-copyright.sh TEMPLATE OUT MAP [PREFIX SOURCES]"
template=$1 out=$2 map=$3 prefix=${4:-} sources=${5:-}
here=$(dirname "$0")

# The stanzas of one library: LIBRARY (raylib, glfw), ARCHIVE, SOURCE (in deps/sources), NAME.
stanzas() {
  local library=$1 archive=$2 source=$3 name=$4 members files patches comment=''
  members=$(grep -oE "$archive\\([^)]+\\)" "$map" | sed -E 's/.*\((.*)\)/\1/' | LC_ALL=C sort -u)
  [ -n "$members" ] || return 0
  files=$(while read -r member; do
    awk -v archive="$archive" -v member="$member" '$1 == archive && $2 == member { for (i = 3; i <= NF; i++) print $i }' \
      "$prefix/compiled-from.txt"
  done <<<"$members" | LC_ALL=C sort -u | tr '\n' ' ')
  [ -n "$files" ] || fail "compiled-from.txt in $prefix names no files of $archive's objects; rebuild the library (deps/build-raylib.sh)"
  # The main source first, so that the stanza covering it carries the word of our patches.
  files="src/$(sed -n 's/^\([a-z]*\)\.c\.o$/\1/p' <<<"$members" | head -n 1).c $files"
  patches=$(stamp_value "$prefix/built-from.txt" "$library-patch" | paste -sd, - | sed 's/,/, /g')
  if [ -n "$patches" ]; then
    comment=$(echo "Comment: This is an altered version of $name, not the original one: the program's own" \
      "patches $patches (in deps/patches/$library/ of its source) are applied to it." | fold -s -w 88 |
      sed -e 's/ *$//' -e '2,$s/^/ /')
  fi
  # Debian's file, then ours where it says less than the sources do: the last stanza that
  # covers a file is the one that holds.
  local amended=()
  [ ! -f "$here/copyright-amended/$library" ] || amended=("$here/copyright-amended/$library")
  files=$files prefix=$name comment=$comment awk -f "$here/copyright-stanzas.awk" \
    "$sources/$source/debian/copyright" "${amended[@]}" ||
    fail "the copyright file of $source does not cover what the program holds of it"
}

if [ -n "$prefix" ] && [ -f "$prefix/compiled-from.txt" ]; then
  linked=$({ stanzas raylib libraylib.a raylib raylib; stanzas glfw libglfw3.a glfw3 GLFW; })
else
  linked=$(printf '%s\n' "" "Files: raylib (linked statically)" "Copyright: 2013-2026 Ramon Santamaria (@raysan5)" \
    "License: Zlib" "" "Files: GLFW (linked statically)" "Copyright: 2002-2006 Marcus Geelnard" \
    "           2006-2019 Camilla Löwy" "License: Zlib" "licenses: Zlib")
fi

# Every licence named must have its text in the template.
for name in $(sed -n 's/^licenses://p' <<<"$linked" | tr '()' '  ' | tr ' ' '\n' | grep -viE '^(or|and|)$' | sort -u); do
  grep -qix "License: $name" "$template" ||
    fail "the program holds code under the licence $name, whose text packaging/copyright.in lacks; add it there"
done
linked=$(grep -v '^licenses:' <<<"$linked") awk '$0 == "@LINKED@" { print ENVIRON["linked"]; next } { print }' "$template" >"$out"
