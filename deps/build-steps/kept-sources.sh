# shellcheck shell=bash disable=SC2154,SC2034  # its variables are set and read by deps/build-raylib.sh
# Sourced by deps/build-raylib.sh: the kept sources checked against their records. Reads
# $kept (deps/sources).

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
