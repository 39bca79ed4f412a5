#!/usr/bin/env bash
# Builds GLFW and raylib as static libraries into build/deps/prefix, from Debian's
# signed source packages. Runs once: a finished prefix is left as it is.
#   deps/build-raylib.sh           the project's build of them, for OpenGL 2.1 and newer
#   deps/build-raylib.sh --stock   also raylib with its default options but for the
#                                  same OpenGL, and GLFW, with none of our patches, for
#                                  the benchmarks and the differential test of our
#                                  patches, into build/deps/stock-prefix
#   deps/build-raylib.sh --gles2   for OpenGL ES 2.0 instead, through EGL, for drivers that
#                                  offer no desktop OpenGL: into build/deps/prefix-gles2
#                                  (and with --stock, stock-prefix-gles2)
#
# apt runs with a private configuration under build/deps/apt (its own sources list,
# lists and cache), so the system's apt set-up is never changed. apt checks the
# signed Release files and the .dsc checksums; dpkg-source checks the tarballs.
#
# Our patches (deps/patches/PACKAGE/, in the order of its series file, as Debian's
# quilt lays them out) are applied to our build only, after Debian's own, with no fuzz;
# one that no longer applies exactly is left out with a warning. The stock build gets none.
#
# The libraries are built and installed aside and moved into build/deps/prefix only
# when finished, so the prefix is never half there; a finished one is kept when the
# sources cannot be fetched.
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

# Pinned versions; if one has left the mirror, the suite's current one is used.
glfw_pkg=glfw3 glfw_version=3.4-3 glfw_suite=trixie
raylib_pkg=raylib raylib_version=6.0+ds-2 raylib_suite=sid

stock_prefix=$deps/stock-prefix$variant
builds=$deps/build$variant
jobs=$(nproc)
# Hardened as Debian builds its packages, like the program they are linked into.
hardening="-fstack-protector-strong -D_FORTIFY_SOURCE=2"

# Every library built here, ours and the stock ones: static, position-independent, hardened.
library_options=(-DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  "-DCMAKE_C_FLAGS=$hardening")
# GLFW, ours and the stock one alike: X11 only, the library alone.
glfw_options=(-DGLFW_BUILD_X11=ON -DGLFW_BUILD_WAYLAND=OFF -DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF
  -DGLFW_BUILD_DOCS=OFF)

# For what cannot be fetched: a finished library from an older recipe still serves.
fetch_failed() {
  if [ -f "$stamp" ]; then
    echo "warning: $*; keeping the raylib already built in $prefix" >&2
    exit 0
  fi
  fail "$*"
}

# Runs a build step with its output in a log, shown only by name when it fails.
logged() {
  local step=$1 log=$builds/$1.log
  shift
  mkdir -p "$builds"
  "$@" >>"$log" 2>&1 || fail "building $step failed; see $log"
}

# raylib with its default options, against GLFW as Debian ships it, with the same compiler
# flags and GLFW options as ours, for the same OpenGL: what our patches alone change shows
# against it.
build_stock() {
  local stamp=$stock_prefix/built-from.txt sources glfw_src raylib_src
  # Its stamp names the sources it was built from, by name, so that a moved checkout keeps it.
  sources=$(grep -E '^(glfw|raylib)-source: ' "$prefix/built-from.txt")
  glfw_src=$deps/src/$(stamp_value "$prefix/built-from.txt" glfw-source)
  raylib_src=$deps/src/$(stamp_value "$prefix/built-from.txt" raylib-source)
  [ "$(cat "$stamp" 2>/dev/null)" = "$sources" ] && return 0
  echo "==> building GLFW and raylib as they ship ($(basename "$glfw_src"), $(basename "$raylib_src")), for comparison"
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
#   recipe                    the checksum of this script and the patches: a changed pin,
#                             option or patch rebuilds
#   glfw-source, raylib-source  the source packages built, as unpacked under build/deps/src
#   opengl                    the OpenGL raylib asks for ("2.1", "ES 2.0"); only our build
#                             has it, the stock build's stamp has the sources alone
#   glfw-patch, raylib-patch  each of our patches applied, in order
#   glfw-patch-not-applied, raylib-patch-not-applied  each that did not apply
#   raylib-option             each SUPPORT_* option passed to raylib's CMake
patches=$root/deps/patches
recipe=$({ cat "$0"; find "$patches" -type f -print0 | sort -z | xargs -0 cat; } | sha256sum | cut -c1-16)
if [ "$(stamp_value "$stamp" recipe 2>/dev/null)" = "$recipe" ]; then
  [ -z "$stock" ] || build_stock
  exit 0
fi
# Every patch a series names must be there, before anything is fetched.
for series in "$patches"/*/series; do
  [ -f "$series" ] || continue
  while read -r patch; do
    case $patch in '' | '#'*) continue ;; esac
    [ -f "${series%/series}/$patch" ] ||
      fail "${series#"$root"/} names $patch, which is not in ${series%/series}; mend the series or add the patch"
  done <"$series"
done

# Installed under $staging with the prefix's own path appended (DESTDIR), so that the
# paths written into the installed files are the prefix's.
staging=$deps/staging$variant
rm -rf "$staging" "$builds"
# Measured: the sources, their builds and the prefix take about 115 MB.
mkdir -p "$deps"
need_space "$deps" 150 "fetching and building raylib and GLFW"

# The Debian mirror this machine already uses.
mirror=$(debian_mirror)
[ -n "$mirror" ] || fetch_failed "no Debian mirror for this release in the apt sources; add one to /etc/apt/sources.list"

apt_dir=$deps/apt
mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/sources.list.d" "$deps/src"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >"$apt_dir/sources.list" <<LIST
deb-src [signed-by=$keyring] $mirror $glfw_suite main
deb-src [signed-by=$keyring] $mirror $raylib_suite main
LIST
apt_opts=(
  -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
  -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
  -o "Dir::State::Lists=$apt_dir/lists"
  -o "Dir::Cache=$apt_dir/cache"
  -o APT::Sandbox::User=root
)

echo "==> reading the source package lists of $glfw_suite and $raylib_suite"
# Any error fails the update, so that an unreachable mirror is said as such.
limited 600 "$deps/apt/update.log" apt-get "${apt_opts[@]}" -q update --error-on=any ||
  fetch_failed "reading the source package lists failed: $cause"

# Prints pkg=version when the pinned version is there, else pkg/suite with a warning.
pick() {
  local pkg=$1 version=$2 suite=$3
  if apt-cache "${apt_opts[@]}" showsrc "$pkg" | grep -x "Version: $version" >/dev/null; then
    echo "$pkg=$version"
  else
    echo "warning: $pkg $version has left the mirror; using the current one in $suite" >&2
    echo "$pkg/$suite"
  fi
}

# Fetches and unpacks one source package into $fetched, the unpacked folder.
fetch() {
  local want=$1 dsc dir
  cd "$deps/src"  # where apt-get source puts what it fetches; every other path here is absolute
  limited 900 "$deps/src/fetch.log" apt-get "${apt_opts[@]}" -q --download-only source "$want" ||
    fetch_failed "fetching the source package $want failed: $cause"
  dsc=$(newest "$deps/src/${want%%[=/]*}"_*.dsc)
  dir=$deps/src/$(basename "$dsc" .dsc)
  rm -rf "$dir"
  # The .dsc was checked by apt against the signed index; the maintainer's own
  # signature on it cannot be checked without debian-keyring, and needs not be.
  dpkg-source -q -x "$dsc" "$dir" >"$deps/src/unpack.log" 2>&1 ||
    fail "could not unpack $dsc; see $deps/src/unpack.log"
  fetched=$dir
}

glfw_want=$(pick "$glfw_pkg" "$glfw_version" "$glfw_suite")
raylib_want=$(pick "$raylib_pkg" "$raylib_version" "$raylib_suite")
echo "==> fetching $glfw_want and $raylib_want"
fetch "$glfw_want"
glfw_src=$fetched
fetch "$raylib_want"
raylib_src=$fetched

# Applies the series of deps/patches/$1 to a copy of the tree $2 under src/patched,
# each checked with a dry run first; sets $patched_src, and $applied and $skipped to the
# names of the patches. A patch that does not apply is left out whole, with one warning.
apply_patches() {
  local name=$1 src=$2 patch lost
  patched_src=$deps/src/patched$variant/$(basename "$src")
  rm -rf "$patched_src"
  mkdir -p "$deps/src/patched$variant"
  cp -a "$src" "$patched_src"
  applied=() skipped=()
  [ -f "$patches/$name/series" ] || return 0
  while read -r patch; do
    case $patch in '' | '#'*) continue ;; esac
    # Exactly as written, or not at all: no fuzz, and no .orig files left behind.
    if patch -d "$patched_src" -p1 --fuzz=0 --dry-run --force --silent <"$patches/$name/$patch" >/dev/null 2>&1; then
      patch -d "$patched_src" -p1 --fuzz=0 --no-backup-if-mismatch --force --silent <"$patches/$name/$patch" >/dev/null ||
        fail "patch $patch passed its dry run but failed on $(basename "$src")"
      applied+=("$patch")
    else
      lost=$(sed -n 's/^Description: //p' "$patches/$name/$patch" | head -n 1)
      echo "warning: $name patch $patch does not apply to $(basename "$src"); building without it (lost: $lost)" >&2
      skipped+=("$patch")
    fi
  done <"$patches/$name/series"
}
apply_patches glfw "$glfw_src"
glfw_build_src=$patched_src
glfw_applied=("${applied[@]}") glfw_skipped=("${skipped[@]}")
apply_patches raylib "$raylib_src"
raylib_build_src=$patched_src
raylib_applied=("${applied[@]}") raylib_skipped=("${skipped[@]}")

common=("${library_options[@]}" "-DCMAKE_INSTALL_PREFIX=$prefix" "-DCMAKE_PREFIX_PATH=$staging$prefix")

echo "==> building GLFW ($(basename "$glfw_src"), X11 only, with our patches: ${glfw_applied[*]:-none})"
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

echo "==> building raylib ($(basename "$raylib_src"), with our patches: ${raylib_applied[*]:-none}; against that GLFW)"
# OpenGL 2.1, which every desktop OpenGL runs through a compatibility context, so the
# window opens where the driver offers 2.1, 3.0 or 3.1 as well as 3.3 and newer; raylib's
# default asks for a 3.3 core context and opens nothing below it.
logged raylib cmake -S "$raylib_build_src" -B "$builds/raylib" "${common[@]}" \
  -DPLATFORM=Desktop "-DOPENGL_VERSION=$opengl" -DUSE_EXTERNAL_GLFW=ON -DGLFW_BUILD_WAYLAND=OFF -DWITH_PIC=ON \
  -DBUILD_EXAMPLES=OFF -DCUSTOMIZE_BUILD=ON "${flags[@]}"
logged raylib cmake --build "$builds/raylib" -j "$jobs"
DESTDIR=$staging logged raylib cmake --install "$builds/raylib"

{
  echo "recipe: $recipe"
  echo "glfw-source: $(basename "$glfw_src")"
  echo "raylib-source: $(basename "$raylib_src")"
  echo "opengl: $opengl"
  for patch in "${glfw_applied[@]}"; do echo "glfw-patch: $patch"; done
  for patch in "${glfw_skipped[@]}"; do echo "glfw-patch-not-applied: $patch"; done
  for patch in "${raylib_applied[@]}"; do echo "raylib-patch: $patch"; done
  for patch in "${raylib_skipped[@]}"; do echo "raylib-patch-not-applied: $patch"; done
  for flag in "${flags[@]}"; do echo "raylib-option: $flag"; done
} >"$staging$prefix/built-from.txt"
# Into place in one step; the stock build, made against the old one, goes too.
rm -rf "$prefix" "$stock_prefix"
mv "$staging$prefix" "$prefix"
rm -rf "$staging"
echo "==> raylib and GLFW installed in $prefix"
[ -z "$stock" ] || build_stock
exit 0
