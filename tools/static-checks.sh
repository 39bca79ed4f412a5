#!/usr/bin/env bash
# clang-format, clang-tidy and cppcheck over the project's C++ code. Prints what each
# finds and exits non-zero on any finding. Needs a configured build (compile commands).
#   tools/static-checks.sh [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mapfile -t sources < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.hpp' \) -print | sort)
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$')
failed=0

echo "==> clang-format (.clang-format)"
clang-format --dry-run --Werror "${sources[@]}" || failed=1

echo "==> clang-tidy (.clang-tidy)"
log=$(mktemp)
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 1 clang-tidy -p "$build" --quiet >"$log" 2>/dev/null || failed=1
grep -E 'warning:|error:' -A3 "$log"
rm -f "$log"

# useStlAlgorithm is left out: for these short copies a plain loop reads better.
echo "==> cppcheck"
cppcheck --enable=warning,style,performance,portability --inline-suppr --error-exitcode=1 --quiet --std=c++20 \
  --library=googletest --library=posix --suppress=useStlAlgorithm -I . -I tools/harness -I tests \
  "${units[@]}" || failed=1

[ "$failed" -eq 0 ] && echo "static checks: clean"
exit "$failed"
