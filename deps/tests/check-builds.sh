#!/usr/bin/env bash
# Compiles raylib as our library build patched it, for every graphics API its CMake offers
# on the desktop and for every other platform it offers at that platform's own default,
# all at once: each must compile. Prints one line per build and exits 1 if any failed.
# Of each, only the module our patches change is compiled, rcore.c, into which raylib
# compiles its graphics layer (rlgl.h, where all our changes to it lie in its
# implementation) and its platform's code: the other modules compile as they do unpatched.
#   deps/tests/check-builds.sh PREFIX WORK_DIR
# PREFIX is our library build (its built-from.txt names the sources; its GLFW serves the
# desktop builds). Web and Android are left out, saying so: they need toolchains Debian
# does not ship for this (emscripten's SDK, the Android NDK).
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=tools/setup-common.sh
. "$(dirname "$0")/../../tools/setup-common.sh"
[ $# -eq 2 ] || usage "deps/tests/check-builds.sh PREFIX WORK_DIR"
prefix=$1 work=$2
sources=$(stamp_value "$prefix/built-from.txt" raylib-source) || fail "no library build in $prefix; run deps/build-raylib.sh"
patched=$(dirname "$prefix")/src/patched/$sources
[ -f "$patched/CMakeLists.txt" ] || fail "no patched raylib sources in $patched; run deps/build-raylib.sh"

# name, then raylib's CMake options.
builds=(
  "desktop-opengl-4.3|-DPLATFORM=Desktop|-DOPENGL_VERSION=4.3"
  "desktop-opengl-3.3|-DPLATFORM=Desktop|-DOPENGL_VERSION=3.3"
  "desktop-opengl-2.1|-DPLATFORM=Desktop|-DOPENGL_VERSION=2.1"
  "desktop-opengl-1.1|-DPLATFORM=Desktop|-DOPENGL_VERSION=1.1"
  "desktop-opengl-es-2.0|-DPLATFORM=Desktop|-DOPENGL_VERSION=ES 2.0"
  "desktop-opengl-es-3.0|-DPLATFORM=Desktop|-DOPENGL_VERSION=ES 3.0"
  "desktop-software|-DPLATFORM=Desktop|-DOPENGL_VERSION=Software"
  "sdl|-DPLATFORM=SDL"
  "rgfw|-DPLATFORM=RGFW"
  "drm|-DPLATFORM=DRM"
  "raspberry-pi|-DPLATFORM=Raspberry Pi"
  "memory|-DPLATFORM=Memory"
)
rm -rf "$work"
mkdir -p "$work"
pids=()
for build in "${builds[@]}"; do
  IFS='|' read -r -a options <<<"$build"
  name=${options[0]}
  (
    cmake -S "$patched" -B "$work/$name" -DCMAKE_BUILD_TYPE=Release -DBUILD_EXAMPLES=OFF -DUSE_EXTERNAL_GLFW=ON \
      "-DCMAKE_PREFIX_PATH=$prefix" "${options[@]:1}" &&
      make -C "$work/$name/raylib" rcore.c.o
  ) >"$work/$name.log" 2>&1 &
  pids+=("$!")
done
failed=0
for i in "${!builds[@]}"; do
  name=${builds[$i]%%|*}
  if wait "${pids[$i]}"; then
    echo "compiles: $name"
  else
    echo "FAILED: $name: $(grep -m 1 -E 'error:|Error' "$work/$name.log" || echo 'see the log'); $work/$name.log"
    failed=1
  fi
done
echo "not built: Web, WebRGFW (emscripten's SDK) and Android (the Android NDK)"
exit "$failed"
