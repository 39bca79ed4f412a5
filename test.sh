#!/usr/bin/env bash
# Builds everything, installing whatever is missing first, and runs every test:
# once in the normal build and once under AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-packages.sh --test
[ -n "${CMAKE_PREFIX_PATH:-}" ] || tools/build-raylib.sh
for preset in default sanitize; do
  echo "==> building ($preset)"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)" >/dev/null
  echo "==> testing ($preset)"
  ctest --preset "$preset" --no-tests=error
done
