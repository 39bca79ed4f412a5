# shellcheck shell=bash disable=SC2154,SC2034  # its variables are set and read by deps/build-raylib.sh
# Sourced by deps/build-raylib.sh: the stock build. Reads $prefix, $stock_prefix, $deps,
# $builds, $variant, $opengl, $jobs, $library_options, $glfw_options and the kept trees
# checked already ($glfw_src, $raylib_src), and uses logged.

# raylib with its default options, against GLFW as Debian ships it, with the same compiler
# flags and GLFW options as ours, for the same OpenGL: what our patches alone change shows
# against it.
build_stock() {
  local stamp=$stock_prefix/built-from.txt sources
  # Its stamp names the sources it was built from, by name, so that a moved checkout keeps it.
  sources=$(grep -E '^(glfw|raylib)-source: ' "$prefix/built-from.txt")
  [ "$(cat "$stamp" 2>/dev/null)" = "$sources" ] && return 0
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
