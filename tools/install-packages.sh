#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those still missing.
#   tools/install-packages.sh          what building and running the program needs
#   tools/install-packages.sh --test   that, plus what the tests need
#   tools/install-packages.sh --bench  that, plus what the benchmark's subjects need
set -euo pipefail

packages=(
  g++ cmake make                      # compiler and build
  dpkg-dev patch                      # dpkg-source, to unpack the library sources; our patches on it
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev libxext-dev  # GLFW's X11 back end
  libgl-dev                           # OpenGL headers for raylib
  libgl1-mesa-dri                     # Mesa's OpenGL drivers, software rendering included
  xvfb libxtst-dev libxdamage-dev libpng-dev  # virtual X server, key events, frames, screenshots
)
case "${1:-}" in
  --test) packages+=(
    libgtest-dev libgmock-dev                 # unit and end-to-end tests
    valgrind                                  # the memcheck run
    file lintian desktop-file-utils           # the Debian package: cpack needs file
    clang-format clang-tidy cppcheck          # static checks
    libsdl2-dev                               # the benchmark's SDL2 subject, built and checked too
    openbox                                   # desktop tests: an X11 window manager that frames windows
    sway xwayland grim x11-xserver-utils      # desktop tests: a Wayland compositor, its X server, screenshots, xhost
    nlohmann-json3-dev                        # desktop tests: reading the compositor's window tree
    appstream                                 # the metainfo file's validator
  ) ;;
  --bench) packages+=(
    libsdl2-dev                               # the SDL2 subject
  ) ;;
esac

missing=()
for p in "${packages[@]}"; do
  [ "$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null)" = installed ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "error: missing Debian packages; as root run: apt-get update && apt-get install ${missing[*]}" >&2
  exit 1
fi

echo "==> installing Debian packages: ${missing[*]}"
# apt's own output is kept, and shown only when it fails.
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"${as_root[@]}" apt-get update -q >"$log" 2>&1 ||
  { cat "$log" >&2; echo "error: apt-get update failed; check the network and /etc/apt/sources.list" >&2; exit 1; }
# Set past sudo, which would drop it from the environment: apt must never ask.
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" >"$log" 2>&1 ||
  { cat "$log" >&2; echo "error: apt-get install failed for: ${missing[*]}" >&2; exit 1; }
