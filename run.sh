#!/usr/bin/env bash
# Builds the program, installing whatever is missing first, and runs it on your display.
set -euo pipefail
cd "$(dirname "$0")"
# shellcheck source=tools/setup-common.sh
. tools/setup-common.sh
[ $# -eq 0 ] || usage "./run.sh (it takes no arguments)"

lock_checkout
tools/install-packages.sh
[ -n "${CMAKE_PREFIX_PATH:-}" ] || tools/build-raylib.sh
echo "==> building hello-raylib"
# Measured: the program's build takes about 15 MB.
[ -f build/hello-raylib ] || need_space build 30 "building the program"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target hello-raylib headless-run >/dev/null
# Built: another set-up may go on while the program runs.
unlock_checkout

if [ -z "${DISPLAY:-}" ]; then
  echo "==> no display (DISPLAY is not set): running the program on a private virtual X server instead"
  exec build/tools/harness/headless-run build/hello-raylib build
fi
echo "==> running build/hello-raylib (W, A, S, D move the square; Escape or closing the window ends it)"
exec build/hello-raylib
