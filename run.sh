#!/usr/bin/env bash
# Builds the program, installing whatever is missing first, and runs it on your display.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-packages.sh
[ -n "${CMAKE_PREFIX_PATH:-}" ] || tools/build-raylib.sh
echo "==> building hello-raylib"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target hello-raylib >/dev/null

if [ -z "${DISPLAY:-}" ]; then
  echo "error: no display to open the window on (DISPLAY is not set); run this in a desktop session" >&2
  exit 1
fi
echo "==> running build/hello-raylib (W, A, S, D move the square; Escape or closing the window ends it)"
exec build/hello-raylib
