#!/usr/bin/env bash
# clang-format, clang-tidy and cppcheck over the project's C++ code, shellcheck over its
# shell scripts. Prints what each finds and exits non-zero on any finding. Needs a
# configured build (compile commands).
#   tools/static-checks.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
case "${1:-}" in -*) echo "usage: tools/static-checks.sh [BUILD_DIR]" >&2; exit 2 ;; esac
[ $# -le 1 ] || { echo "usage: tools/static-checks.sh [BUILD_DIR]" >&2; exit 2; }
build=${1:-build}
for tool in clang-format clang-tidy cppcheck shellcheck; do
  command -v "$tool" >/dev/null ||
    { echo "error: $tool is not installed; tools/install-packages.sh --test installs it" >&2; exit 1; }
done
raylib_include=$(sed -n 's/^RAYLIB_INCLUDE_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null)
[ -n "$raylib_include" ] || { echo "error: no configured build in $build; run ./test.sh first" >&2; exit 1; }
mapfile -t sources < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.hpp' -o -name '*.c' \) -print | sort)
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$')
# Shell scripts: by their first line, as some have no .sh in their name.
mapfile -t scripts < <(find . \( -path ./build -o -path ./.git \) -prune -o -type f -print | sort | while read -r f; do
  head -n 1 "$f" | grep -qE '^(#!.*\b(ba)?sh\b|# shellcheck shell=)' && echo "$f"
done)
failed=0

echo "==> clang-format (.clang-format)"
clang-format --dry-run --Werror "${sources[@]}" || failed=1

# Everything clang-tidy says is shown but its count of the warnings it read in headers
# and then dropped, which is no finding.
echo "==> clang-tidy (.clang-tidy)"
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet 2>&1 |
  grep -vE '^[0-9]+ warnings?( and [0-9]+ errors?)? generated\.$'
[ "${PIPESTATUS[1]}" -eq 0 ] || failed=1

# useStlAlgorithm is left out: for these short copies a plain loop reads better. The
# library's header is read, so that the version check sees the library's version, but
# what cppcheck finds inside the library is not ours to mend. Newer cppcheck notes that
# it limits its branch analysis at the normal check level: that is a note, not a finding;
# and that a callback's parameter could point to const, where the C library that calls
# it (Xlib's event predicates) fixes its type.
echo "==> cppcheck"
cppcheck --enable=warning,style,performance,portability --inline-suppr --error-exitcode=1 --quiet --std=c++20 \
  --library=googletest --library=posix --suppress=useStlAlgorithm --suppress=normalCheckLevelMaxBranches \
  --suppress=constParameterCallback \
  -I . -I tools/harness -I tests -I bench -I "$raylib_include" "--suppress=*:$raylib_include/*" \
  "${units[@]}" || failed=1

echo "==> shellcheck (${#scripts[@]} scripts)"
shellcheck -x "${scripts[@]}" || failed=1

[ "$failed" -eq 0 ] && echo "static checks: clean"
exit "$failed"
