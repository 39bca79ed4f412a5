#!/usr/bin/env bash
# clang-format, clang-tidy and cppcheck over the project's C++ code, shellcheck over its
# shell scripts. Prints what each finds and exits non-zero on any finding. Needs a
# configured build (compile commands).
#   tools/static-checks.sh [BUILD_DIR]
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -uo pipefail
cd -P "$(dirname "$0")/.." || exit 1
# shellcheck source=tools/setup-common.sh
. tools/setup-common.sh
case "${1:-}" in -*) usage "tools/static-checks.sh [BUILD_DIR]" ;; esac
[ $# -le 1 ] || usage "tools/static-checks.sh [BUILD_DIR]"
build=${1:-build}
for tool in clang-format clang-tidy cppcheck shellcheck; do
  command -v "$tool" >/dev/null ||
    fail "$tool is not installed; tools/install-packages.sh --test installs it"
done
db=$build/compile_commands.json
[ -f "$db" ] || fail "no configured build in $build; run ./test.sh first"
root=$(pwd -P)
# clang-format reads every source and header; clang-tidy and cppcheck each source the build
# compiles, as it compiles it (the compile database), and with it each header it includes.
# The library's kept sources (deps/sources) are Debian's, not ours: none of the checks reads them.
mapfile -t sources < <(find . \( -path ./build -o -path ./deps/sources \) -prune -o \( -name '*.cpp' -o -name '*.hpp' -o -name '*.c' \) -print | sort)
mapfile -t units < <(sed -n 's/^  "file": "\(.*\)",\{0,1\}$/\1/p' "$db" | grep -F "$root/" | grep -vF -e "$root/build/" -e "$root/deps/sources/" | sort -u)
# A source this build does not compile (its target is not configured here) is named.
for source in "${sources[@]}"; do
  case $source in *.hpp) continue ;; esac
  printf '%s\n' "${units[@]}" | grep -qxF "$root/${source#./}" ||
    echo "note: $source is not compiled in $build, so clang-tidy and cppcheck do not check it"
done
# Shell scripts: by their first line, as some have no .sh in their name.
mapfile -t scripts < <(find . \( -path ./build -o -path ./.git -o -path ./deps/sources \) -prune -o -type f -print | sort | while read -r f; do
  head -n 1 "$f" | grep -qE '^(#!.*\b(ba)?sh\b|# shellcheck shell=)' && echo "$f"
done)
failed=0

echo "==> clang-format (.clang-format)"
clang-format --dry-run --Werror "${sources[@]}" || failed=1

# Everything clang-tidy says is shown but its count of the warnings it read in headers
# and then dropped, which is no finding.
echo "==> clang-tidy (.clang-tidy): ${#units[@]} sources side by side, about a minute, printing only what it finds"
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet 2>&1 |
  grep -vE '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$'
[ "${PIPESTATUS[1]}" -eq 0 ] || failed=1

# useStlAlgorithm is left out: for these short copies a plain loop reads better. The
# include folders are the build's own, in the checkout; the library's header is read, so that the version
# check sees the library's version, but what cppcheck finds inside the library build is
# not ours to mend. Newer cppcheck notes that it limits its branch analysis at the normal
# check level, and that it tries only some of the many #ifdef configurations of the
# library's OpenGL header that the scene program reads: notes, not findings; and that a
# callback's parameter could point to const, where the C library that calls it (Xlib's event
# predicates) fixes its type.
echo "==> cppcheck"
mapfile -t includes < <(grep -oE -- "-(I|isystem )$root(/[^ \"]*)?" "$db" | sed -E 's/^-(I|isystem )/-I/' | sort -u)
cppcheck --enable=warning,style,performance,portability --inline-suppr --error-exitcode=1 --quiet --std=c++20 \
  --library=googletest --library=posix --suppress=useStlAlgorithm --suppress=normalCheckLevelMaxBranches \
  --suppress=toomanyconfigs --suppress=constParameterCallback "${includes[@]}" "--suppress=*:$root/build/*" "${units[@]}" || failed=1

echo "==> shellcheck (${#scripts[@]} scripts)"
shellcheck -x "${scripts[@]}" || failed=1

[ "$failed" -eq 0 ] && echo "static checks: clean"
exit "$failed"
