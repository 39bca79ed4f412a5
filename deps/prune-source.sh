#!/usr/bin/env bash
# Prunes a source tree, as deps/import-source.sh unpacked it, to what our builds read (the
# library builds, ours and the stock one, and the test that compiles raylib for every
# platform), keeping the licence and copyright files:
# - example and sample programs, project templates, tests, documents, continuous
#   integration, and the sources of libraries we build from Debian's packages instead
#   (raylib's copy of GLFW) or not at all (GLFW's own deps: examples' helpers, Wayland's
#   protocols, MinGW's headers); quilt's record of Debian's patches (.pc), applied already;
# - upstream's documents (README, changelogs, history, FAQ, road map, conventions, the
#   contributors' list, editor and git settings); raylib's README stays, as its CMake
#   names it for packaging raylib;
# - what builds for other systems only: raylib's Makefile, web page templates and Windows
#   resources; GLFW's Windows, macOS and Wayland back ends and its Windows resource;
# - Debian's packaging but its copyright and changelog (its build rules, its tests).
#   deps/prune-source.sh TREE
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=tools/setup-common.sh
. "$(dirname "$0")/../tools/setup-common.sh"
{ [ $# -eq 1 ] && [ -d "$1" ]; } || usage "deps/prune-source.sh TREE"
tree=$1
for dir in examples projects tests docs logo tools deps .github .pc src/external/glfw; do
  rm -rf "${tree:?}/$dir"
done
for file in .gitignore .gitattributes .editorconfig .mailmap build.zig build.zig.zon BINDINGS.md CHANGELOG \
  CONTRIBUTING.md CONTRIBUTORS.md CONVENTIONS.md FAQ.md HISTORY.md ROADMAP.md SECURITY.md \
  src/Makefile src/shell.html src/minshell.html src/raylib.ico src/raylib.rc src/raylib.rc.data \
  src/raylib.dll.rc src/raylib.dll.rc.data src/glfw.rc.in src/wgl_context.c src/nsgl_context.m; do
  rm -f "${tree:?}/$file"
done
# GLFW's README too: raylib's is read by its CMake, GLFW's by nothing.
if [ -d "$tree/include/GLFW" ]; then
  rm -f "$tree/README.md"
fi
rm -f "$tree"/src/win32_* "$tree"/src/cocoa_* "$tree"/src/wl_*
if [ -d "$tree/debian" ]; then
  find "$tree/debian" -mindepth 1 -maxdepth 1 ! -name copyright ! -name changelog -exec rm -rf {} +
fi
