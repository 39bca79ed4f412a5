#!/usr/bin/env bash
# clang-format, clang-tidy and cppcheck over the project's C++ code. Prints what each
# finds and exits non-zero on any finding. Needs a configured build (compile commands).
#   tools/static-checks.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mapfile -t sources < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.hpp' -o -name '*.c' \) -print | sort)
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$')
failed=0

echo "==> clang-format (.clang-format)"
clang-format --dry-run --Werror "${sources[@]}" || failed=1

echo "==> clang-tidy (.clang-tidy)"
log=$(mktemp)
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet >"$log" 2>/dev/null || failed=1
grep -E 'warning:|error:' -A3 "$log"
rm -f "$log"

# useStlAlgorithm is left out: for these short copies a plain loop reads better. The
# library's header is read, so that the version check sees the library's version, but
# what cppcheck finds inside the library is not ours to mend. Newer cppcheck notes that
# it limits its branch analysis at the normal check level: that is a note, not a finding.
echo "==> cppcheck"
raylib_include=$(sed -n 's/^RAYLIB_INCLUDE_DIR:PATH=//p' "$build/CMakeCache.txt" 2>/dev/null)
[ -n "$raylib_include" ] || { echo "error: no configured build in $build; run ./test.sh first" >&2; exit 1; }
cppcheck --enable=warning,style,performance,portability --inline-suppr --error-exitcode=1 --quiet --std=c++20 \
  --library=googletest --library=posix --suppress=useStlAlgorithm --suppress=normalCheckLevelMaxBranches \
  -I . -I tools/harness -I tests -I bench -I "$raylib_include" "--suppress=*:$raylib_include/*" \
  "${units[@]}" || failed=1

[ "$failed" -eq 0 ] && echo "static checks: clean"
exit "$failed"
