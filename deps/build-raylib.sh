#!/usr/bin/env bash
# Builds GLFW and raylib as static libraries into build/deps/prefix, from the sources kept
# in deps/sources (Debian's source packages, imported by deps/import-source.sh), each
# checked against its record first. Fetches nothing. Runs once: a finished prefix is left
# as it is.
#   deps/build-raylib.sh           the project's build of them, for OpenGL 2.1 and newer
#   deps/build-raylib.sh --stock   also raylib with its default options but for the
#                                  same OpenGL, and GLFW, with none of our patches, for
#                                  the benchmarks and the differential test of our
#                                  patches, into build/deps/stock-prefix
#   deps/build-raylib.sh --gles2   for OpenGL ES 2.0 instead, through EGL, for drivers that
#                                  offer no desktop OpenGL: into build/deps/prefix-gles2
#                                  (and with --stock, stock-prefix-gles2)
#
# Our patches (deps/patches/PACKAGE/, in the order of its series file, as Debian's
# quilt lays them out) are applied to our build only, after Debian's own, with no fuzz;
# one that no longer applies exactly stops the build, naming it. The stock build gets none.
#
# The libraries are built and installed aside and moved into build/deps/prefix only
# when finished, so the prefix is never half there.
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=tools/setup-common.sh
. "$(dirname "$0")/../tools/setup-common.sh"
# The steps, one file each: the kept sources checked, our patches applied, the stock build,
# the records of what built them.
# shellcheck source=deps/build-steps/kept-sources.sh
. "$(dirname "$0")/build-steps/kept-sources.sh"
# shellcheck source=deps/build-steps/patches.sh
. "$(dirname "$0")/build-steps/patches.sh"
# shellcheck source=deps/build-steps/stock.sh
. "$(dirname "$0")/build-steps/stock.sh"
# shellcheck source=deps/build-steps/records.sh
. "$(dirname "$0")/build-steps/records.sh"

stock='' variant='' opengl=2.1
for arg in "$@"; do
  case $arg in
    --stock) stock=1 ;;
    --gles2) variant=-gles2 opengl="ES 2.0" ;;
    *) usage "deps/build-raylib.sh [--stock] [--gles2]" ;;
  esac
done
root=$checkout
lock_checkout
deps=$root/build/deps
prefix=$deps/prefix$variant
stamp=$prefix/built-from.txt  # its keys are in deps/build-steps/records.sh

kept=$root/deps/sources

stock_prefix=$deps/stock-prefix$variant
builds=$deps/build$variant
jobs=$(nproc)
# Hardened as Debian builds its packages, like the program they are linked into; and the
# same bytes from any folder, the checkout's paths written relative to it.
# The flags reach the shell as one string, so the path is quoted there (a checkout's path may
# hold spaces; a quote in it is written as '\'').
quoted_root=${root//\'/\'\\\'\'}
hardening="-fstack-protector-strong -D_FORTIFY_SOURCE=2 '-ffile-prefix-map=$quoted_root=.'"

# Every library built here, ours and the stock ones: static, position-independent, hardened.
library_options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  "-DCMAKE_C_FLAGS=$hardening")
# GLFW, ours and the stock one alike: X11 only, the library alone.
glfw_options=(-DGLFW_BUILD_X11=ON -DGLFW_BUILD_WAYLAND=OFF -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF
  -DGLFW_BUILD_DOCS=OFF)

# Runs a build step with its output in a log, shown only by name when it fails.
logged() {
  local step=$1 log=$builds/$1.log
  shift
  mkdir -p "$builds"
  "$@" >>"$log" 2>&1 && return 0
  ! disk_full "$builds" || fail "building $step failed: the disk holding $builds is full; free some space and run again"
  fail "building $step failed; see $log"
}

patches=$root/deps/patches
# The script and its steps, our patches and the records of the kept sources: a change to
# any rebuilds.
recipe=$({ cat "$0" "$(dirname "$0")"/build-steps/*.sh; find "$patches" -type f -print0 | LC_ALL=C sort -z | xargs -0 cat; cat "$kept"/*.txt; } |
  sha256sum | cut -c1-16)
# The kept trees are checked on every run, built or not (a hash of about 15 MB, some 50 ms):
# an edit to one stops here, instead of a build from the old one going on.
kept_source glfw3
glfw_src=$kept_tree glfw_name=$kept_name
kept_source raylib
raylib_src=$kept_tree raylib_name=$kept_name
# Built: the prefix's recipe is this one, and the patched trees it was built from are whole
# (the test that compiles raylib for every platform compiles that tree).
if [ "$(stamp_value "$stamp" recipe 2>/dev/null)" = "$recipe" ] &&
  [ -d "$deps/src/patched$variant/$glfw_name" ] && [ -d "$deps/src/patched$variant/$raylib_name" ]; then
  [ -z "$stock" ] || build_stock
  exit 0
fi
check_series

# Installed under $staging with the prefix's own path appended (DESTDIR), so that the
# paths written into the installed files are the prefix's.
staging=$deps/staging$variant
rm -rf "$staging" "$builds"
mkdir -p "$deps"
need_space "$deps" "$library_build_mb" "$library_build_what"

apply_patches glfw "$glfw_src" "$glfw_name"
glfw_build_src=$patched_src
glfw_applied=("${applied[@]}")
apply_patches raylib "$raylib_src" "$raylib_name"
raylib_build_src=$patched_src
raylib_applied=("${applied[@]}")

common=("${library_options[@]}" "-DCMAKE_INSTALL_PREFIX=$prefix" "-DCMAKE_PREFIX_PATH=$staging$prefix")

echo "==> building GLFW ($glfw_name, X11 only, with our patches: ${glfw_applied[*]:-none})"
logged glfw cmake -S "$glfw_build_src" -B "$builds/glfw" "${common[@]}" "${glfw_options[@]}"
logged glfw cmake --build "$builds/glfw" -j "$jobs"
DESTDIR=$staging logged glfw cmake --install "$builds/glfw"

# Any SUPPORT_* option needs CUSTOMIZE_BUILD, and then raylib's CMake turns on every
# flag its config.h defines, even those defined as 0 (off). So every flag is set here
# from config.h itself: commented out or 0 is OFF, anything else ON; then ours.
# Ours: no file is ever written, so no screenshot on F12 and no GIF recording. With
# frames paced on deadlines (our patch) no busy-wait is needed; without that patch the
# partial busy-wait stays, or frames run long by each sleep's overshoot.
off=" SUPPORT_SCREEN_CAPTURE SUPPORT_GIF_RECORDING "
[[ " ${raylib_applied[*]} " == *" frame-pacing-on-deadlines.patch "* ]] &&
  off+="SUPPORT_BUSY_WAIT_LOOP SUPPORT_PARTIALBUSY_WAIT_LOOP "
flags=()
while read -r name value; do
  if [[ $off == *" $name "* || $value == off || $value == 0 ]]; then
    flags+=("-D$name=OFF")
  else
    flags+=("-D$name=ON")
  fi
done < <(sed -nE 's@^[[:space:]]*(//)?[[:space:]]*#define[[:space:]]+(SUPPORT_[A-Z0-9_]+)[[:space:]]+([^[:space:]]+).*@\2 \1\3@p' \
  "$raylib_build_src/src/config.h" | sed -E 's@ //.*@ off@' | sort -u -k1,1)

echo "==> building raylib ($raylib_name, with our patches: ${raylib_applied[*]:-none}; against that GLFW)"
# OpenGL 2.1, which every desktop OpenGL runs through a compatibility context, so the
# window opens where the driver offers 2.1, 3.0 or 3.1 as well as 3.3 and newer; raylib's
# default asks for a 3.3 core context and opens nothing below it.
logged raylib cmake -S "$raylib_build_src" -B "$builds/raylib" "${common[@]}" \
  -DPLATFORM=Desktop "-DOPENGL_VERSION=$opengl" -DUSE_EXTERNAL_GLFW=ON -DGLFW_BUILD_WAYLAND=OFF -DWITH_PIC=ON \
  -DBUILD_EXAMPLES=OFF -DCUSTOMIZE_BUILD=ON "${flags[@]}"
logged raylib cmake --build "$builds/raylib" -j "$jobs"
DESTDIR=$staging logged raylib cmake --install "$builds/raylib"

write_records
# Into place in one step; the stock build, made against the old one, goes too.
rm -rf "$prefix" "$stock_prefix"
mv "$staging$prefix" "$prefix"
rm -rf "$staging"
echo "==> raylib and GLFW installed in $prefix"
[ -z "$stock" ] || build_stock
exit 0
