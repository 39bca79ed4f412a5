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
stamp=$prefix/built-from.txt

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

# The kept sources of PACKAGE, checked against their record: sets $kept_tree and
# $kept_name (PACKAGE_VERSION, as the stamp names them).
kept_source() {
  local package=$1 record=$kept/$1.txt version want
  [ -f "$record" ] || fail "deps/sources/$package.txt is missing; import $package with deps/import-source.sh"
  version=$(stamp_value "$record" version)
  want=$(stamp_value "$record" kept-sha256)
  if [ ! -d "$kept/$package" ] || [ "$(tree_checksum "$kept/$package")" != "$want" ]; then
    fail "deps/sources/$package is not the $package $version its record names; restore it (git checkout deps/sources/$package) or import it again (deps/import-source.sh)"
  fi
  kept_tree=$kept/$package kept_name=${package}_$version
}

# Runs a build step with its output in a log, shown only by name when it fails.
logged() {
  local step=$1 log=$builds/$1.log
  shift
  mkdir -p "$builds"
  "$@" >>"$log" 2>&1 && return 0
  ! disk_full "$builds" || fail "building $step failed: the disk holding $builds is full; free some space and run again"
  fail "building $step failed; see $log"
}

# raylib with its default options, against GLFW as Debian ships it, with the same compiler
# flags and GLFW options as ours, for the same OpenGL: what our patches alone change shows
# against it.
build_stock() {
  local stamp=$stock_prefix/built-from.txt sources glfw_src raylib_src
  # Its stamp names the sources it was built from, by name, so that a moved checkout keeps it.
  sources=$(grep -E '^(glfw|raylib)-source: ' "$prefix/built-from.txt")
  [ "$(cat "$stamp" 2>/dev/null)" = "$sources" ] && return 0
  kept_source glfw3
  glfw_src=$kept_tree
  kept_source raylib
  raylib_src=$kept_tree
  echo "==> building GLFW and raylib as they ship ($(stamp_value "$prefix/built-from.txt" glfw-source), $(stamp_value "$prefix/built-from.txt" raylib-source)), for comparison"
  need_space "$deps" 60 "building raylib with its default options"
  local staging=$deps/staging-stock$variant
  rm -rf "$staging" "$builds/glfw-stock" "$builds/raylib-stock" "$builds/glfw-stock.log" "$builds/raylib-stock.log"
  logged glfw-stock cmake -S "$glfw_src" -B "$builds/glfw-stock" "${library_options[@]}" "${glfw_options[@]}" \
    "-DCMAKE_INSTALL_PREFIX=$stock_prefix"
  logged glfw-stock cmake --build "$builds/glfw-stock" -j "$jobs"
  DESTDIR=$staging logged glfw-stock cmake --install "$builds/glfw-stock"
  logged raylib-stock cmake -S "$raylib_src" -B "$builds/raylib-stock" "${library_options[@]}" -DWITH_PIC=ON \
    "-DCMAKE_INSTALL_PREFIX=$stock_prefix" \
    "-DCMAKE_PREFIX_PATH=$staging$stock_prefix" -DUSE_EXTERNAL_GLFW=ON -DBUILD_EXAMPLES=OFF "-DOPENGL_VERSION=$opengl"
  logged raylib-stock cmake --build "$builds/raylib-stock" -j "$jobs"
  DESTDIR=$staging logged raylib-stock cmake --install "$builds/raylib-stock"
  echo "$sources" >"$staging$stamp"
  rm -rf "$stock_prefix"
  mv "$staging$stock_prefix" "$stock_prefix"
  rm -rf "$staging"
}

# The stamp, built-from.txt in the prefix, is written last, once the build is finished:
# one "key: value" a line, read with stamp_value (tools/setup-common.sh) or, in CMake,
# hello_stamp_values (cmake/HelloStamp.cmake). Its keys:
#   recipe                    the checksum of this script, the patches and the kept
#                             sources' records: a changed option, patch or import rebuilds
#   glfw-source, raylib-source  the source packages built, PACKAGE_VERSION (deps/sources)
#   opengl                    the OpenGL raylib asks for ("2.1", "ES 2.0"); only our build
#                             has it, the stock build's stamp has the sources alone
#   glfw-patch, raylib-patch  each of our patches applied, in order (all of them)
#   raylib-option             each SUPPORT_* option passed to raylib's CMake
patches=$root/deps/patches
# The script, our patches and the records of the kept sources: a change to any rebuilds.
recipe=$({ cat "$0"; find "$patches" -type f -print0 | LC_ALL=C sort -z | xargs -0 cat; cat "$kept"/*.txt; } |
  sha256sum | cut -c1-16)
# The kept trees are checked on every run, built or not (a hash of about 15 MB, some 50 ms):
# an edit to one stops here, instead of a build from the old one going on.
kept_source glfw3
glfw_name=$kept_name
kept_source raylib
raylib_name=$kept_name
# Built: the prefix's recipe is this one, and the patched trees it was built from are whole
# (the test that compiles raylib for every platform compiles that tree).
if [ "$(stamp_value "$stamp" recipe 2>/dev/null)" = "$recipe" ] &&
  [ -d "$deps/src/patched$variant/$glfw_name" ] && [ -d "$deps/src/patched$variant/$raylib_name" ]; then
  [ -z "$stock" ] || build_stock
  exit 0
fi
# Every patch a series names must be there, before anything is built.
for series in "$patches"/*/series; do
  [ -f "$series" ] || continue
  while read -r patch; do
    case $patch in '' | '#'*) continue ;; esac
    [ -f "${series%/series}/$patch" ] ||
      fail "${series#"$root"/} names $patch, which is not in ${series%/series}; mend the series or add the patch"
  done <"$series"
done
# And every patch kept is applied: one left out of its series, or commented out there,
# would be built without and still recorded as carried.
for kept_patch in "$patches"/*/*.patch; do
  [ -f "$kept_patch" ] || continue
  grep -qxF "$(basename "$kept_patch")" "$(dirname "$kept_patch")/series" 2>/dev/null ||
    fail "${kept_patch#"$root"/} is not named in its series (or only commented out); add it there or remove the patch"
done

# Installed under $staging with the prefix's own path appended (DESTDIR), so that the
# paths written into the installed files are the prefix's.
staging=$deps/staging$variant
rm -rf "$staging" "$builds"
mkdir -p "$deps"
need_space "$deps" "$library_build_mb" "$library_build_what"
kept_source glfw3
glfw_src=$kept_tree glfw_name=$kept_name
kept_source raylib
raylib_src=$kept_tree raylib_name=$kept_name

# Applies the series of deps/patches/$1 to a copy of the tree $2 (named $3) under
# src/patched, each checked with a dry run first; sets $patched_src, and $applied to the
# names of the patches. A patch that does not apply exactly stops the build: there is no
# build without it. The tree is patched aside and put in place only once whole.
apply_patches() {
  local name=$1 src=$2 source_name=$3 patch work
  patched_src=$deps/src/patched$variant/$source_name
  work=$patched_src.partial
  rm -rf "$work"
  mkdir -p "$deps/src/patched$variant"
  cp -R "$src" "$work"
  applied=()
  while read -r patch; do
    case $patch in '' | '#'*) continue ;; esac
    # Exactly as written, or not at all: no fuzz, and no .orig files left behind.
    patch -d "$work" -p1 --fuzz=0 --dry-run --force --silent <"$patches/$name/$patch" >/dev/null 2>&1 ||
      fail "our patch deps/patches/$name/$patch does not apply to $source_name; rework it against deps/sources (docs/library.md)"
    patch -d "$work" -p1 --fuzz=0 --no-backup-if-mismatch --force --silent <"$patches/$name/$patch" >/dev/null ||
      fail "our patch deps/patches/$name/$patch passed its dry run but failed on $source_name"
    applied+=("$patch")
  done < <([ ! -f "$patches/$name/series" ] || cat "$patches/$name/series")
  rm -rf "$patched_src"
  mv "$work" "$patched_src"
}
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

# What went into the libraries, beside the stamp (docs/library.md): compiled-from.txt, each
# library's objects with the files of its kept source each was compiled from ("libraylib.a
# rcore.c.o src/rcore.c src/raylib.h ..."), which the package's copyright file is made from;
# built-with.txt, the Debian packages and versions whose compiler, tools and headers built
# them.
for library in "libglfw3.a $builds/glfw/src/CMakeFiles/glfw.dir $glfw_build_src" \
  "libraylib.a $builds/raylib/raylib/CMakeFiles/raylib.dir $raylib_build_src"; do
  read -r archive objects source <<<"$library"
  for depfile in "$objects"/*.o.d; do
    mapfile -t compiled < <(sed -e '1s/^[^:]*://' -e 's/\\$//' "$depfile" | tr ' ' '\n' | grep -F "$source/" |
      xargs realpath -m --relative-to="$source" | LC_ALL=C sort -u)
    echo "$archive $(basename "$depfile" .d) ${compiled[*]}"
  done
done | LC_ALL=C sort >"$staging$prefix/compiled-from.txt"
"$root/tools/build-record.sh" "$staging$prefix/built-with.txt" "$builds"/glfw/src/CMakeFiles/glfw.dir/*.o.d \
  "$builds"/raylib/raylib/CMakeFiles/raylib.dir/*.o.d
{
  echo "recipe: $recipe"
  echo "glfw-source: $glfw_name"
  echo "raylib-source: $raylib_name"
  echo "opengl: $opengl"
  for patch in "${glfw_applied[@]}"; do echo "glfw-patch: $patch"; done
  for patch in "${raylib_applied[@]}"; do echo "raylib-patch: $patch"; done
  for flag in "${flags[@]}"; do echo "raylib-option: $flag"; done
} >"$staging$prefix/built-from.txt"
# Into place in one step; the stock build, made against the old one, goes too.
rm -rf "$prefix" "$stock_prefix"
mv "$staging$prefix" "$prefix"
rm -rf "$staging"
echo "==> raylib and GLFW installed in $prefix"
[ -z "$stock" ] || build_stock
exit 0
