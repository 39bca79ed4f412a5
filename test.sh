#!/usr/bin/env bash
# Builds everything, installing whatever is missing first, and runs every test: all of
# them in the normal build, the unit tests and a short end-to-end run again under
# AddressSanitizer and UBSan, then the static checks.
set -euo pipefail
cd "$(dirname "$0")"
# shellcheck source=tools/setup-common.sh
. tools/setup-common.sh
[ $# -eq 0 ] || usage "./test.sh (it takes no arguments)"

lock_checkout
tools/install-packages.sh --test
[ -n "${CMAKE_PREFIX_PATH:-}" ] || tools/build-raylib.sh
# Measured: both builds with their tests take about 190 MB.
[ -f build/sanitize/CMakeCache.txt ] || need_space build 250 "building the program and its tests twice"
for preset in default sanitize; do
  echo "==> building ($preset)"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
  echo "==> testing ($preset)"
  ctest --preset "$preset" --no-tests=error
  # ctest shows only that a test was skipped; each skipped test's own line says why.
  dir=build
  [ "$preset" = default ] || dir=build/$preset
  awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 } /^skipped: / { print "    " name ": " $0 }' \
    "$dir/Testing/Temporary/LastTest.log"
done
tools/static-checks.sh build
