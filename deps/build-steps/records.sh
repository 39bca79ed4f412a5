# shellcheck shell=bash disable=SC2154,SC2034  # its variables are set and read by deps/build-raylib.sh
# Sourced by deps/build-raylib.sh: the records of what built the libraries, written into the
# staged prefix $staging$prefix (docs/library.md). Reads $root, $builds, $recipe, $opengl,
# the sources' names and patched trees, the patches applied and raylib's flags.
#   compiled-from.txt  each library's objects with the files of its kept source each was
#                      compiled from ("libraylib.a rcore.c.o src/rcore.c src/raylib.h ..."),
#                      which the package's copyright file is made from
#   built-with.txt     the Debian packages and versions whose compiler, tools and headers
#                      built them
#   built-from.txt     the stamp, written last: one "key: value" a line, read with
#                      stamp_value (tools/setup-common.sh) or, in CMake, hello_stamp_values
#                      (cmake/HelloStamp.cmake). Its keys:
#     recipe                      the checksum of the build's scripts, the patches and the
#                                 kept sources' records: a changed option, patch or import
#                                 rebuilds
#     glfw-source, raylib-source  the source packages built, PACKAGE_VERSION (deps/sources)
#     opengl                      the OpenGL raylib asks for ("2.1", "ES 2.0"); only our
#                                 build has it, the stock build's stamp has the sources alone
#     glfw-patch, raylib-patch    each of our patches applied, in order (all of them)
#     raylib-option               each SUPPORT_* option passed to raylib's CMake

write_records() {
  local library archive objects source depfile patch flag
  local -a compiled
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
}
