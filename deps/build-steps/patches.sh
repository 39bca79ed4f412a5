# shellcheck shell=bash disable=SC2154,SC2034  # its variables are set and read by deps/build-raylib.sh
# Sourced by deps/build-raylib.sh: our patches checked against their series and applied.
# Reads $patches (deps/patches), $root, $deps and $variant.

# Every patch a series names must be there, and every patch kept is applied: one left out
# of its series, or commented out there, would be built without and still recorded as
# carried. Stops, naming it, before anything is built.
check_series() {
  local series patch kept_patch
  for series in "$patches"/*/series; do
    [ -f "$series" ] || continue
    while read -r patch; do
      case $patch in '' | '#'*) continue ;; esac
      [ -f "${series%/series}/$patch" ] ||
        fail "${series#"$root"/} names $patch, which is not in ${series%/series}; mend the series or add the patch"
    done <"$series"
  done
  for kept_patch in "$patches"/*/*.patch; do
    [ -f "$kept_patch" ] || continue
    grep -qxF "$(basename "$kept_patch")" "$(dirname "$kept_patch")/series" 2>/dev/null ||
      fail "${kept_patch#"$root"/} is not named in its series (or only commented out); add it there or remove the patch"
  done
}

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
