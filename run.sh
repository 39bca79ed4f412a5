#!/usr/bin/env bash
# Builds the program, installing whatever is missing first, and runs it on your display.
#   ./run.sh           for OpenGL 2.1 and newer
#   ./run.sh --gles2   for OpenGL ES 2.0, for a driver that offers no desktop OpenGL
# Under bash, however it was started (sh run.sh).
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
cd -P "$(dirname "$0")"
# shellcheck source=tools/setup-common.sh
. tools/setup-common.sh
case "$*" in
  '') preset=default build=program library=() ;;
  --gles2) preset=gles2 build=program-gles2 library=(--gles2) ;;
  *) usage "./run.sh [--gles2]" ;;
esac
dir=$(build_dir "$preset")
# How many times longer the tests wait: ./run.sh runs none.
unset HELLO_TIME_SCALE

lock_checkout
tools/install-packages.sh
[ -n "${CMAKE_PREFIX_PATH:-}" ] || deps/build-raylib.sh "${library[@]}"
echo "==> building hello-raylib"
# Measured: the program's build takes about 15 MB.
built=$(recorded_path "$dir" program)
if [ -z "$built" ] || [ ! -f "$built" ]; then
  need_space build 30 "building the program"
fi
configure "$preset"
build_preset "$build"
program=$(built_path "$dir" program)
# Built: another set-up may go on while the program runs.
unlock_checkout

if [ -z "${DISPLAY:-}" ]; then
  echo "==> no display (DISPLAY is not set): running the program on a private virtual X server instead"
  exec "$(built_path "$dir" headless-run)" "$program" "$dir"
fi
echo "==> running $program (W, A, S, D move the square; Escape or closing the window ends it)"
exec "$program"
