#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those still missing.
#   tools/install-packages.sh          what building and running the program needs
#   tools/install-packages.sh --test   that, plus what the tests need
#   tools/install-packages.sh --bench  that, plus what the benchmark's subjects need
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=tools/setup-common.sh
. "$(dirname "$0")/setup-common.sh"

[ $# -le 1 ] || usage "tools/install-packages.sh [--test | --bench]"
packages=(
  g++ cmake make                      # compiler and build
  dpkg-dev patch                      # dpkg-source, for deps/import-source.sh; our patches on the library
  libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev libxext-dev  # GLFW's X11 back end
  libgl-dev                           # OpenGL headers for raylib
  libgl1-mesa-dri                     # Mesa's OpenGL drivers, software rendering included
  libegl1 libegl-mesa0 libgles2       # EGL and OpenGL ES, which the build for OpenGL ES opens
  xvfb libxtst-dev libxdamage-dev libpng-dev  # virtual X server, key events, frames, screenshots
)
case "${1:-}" in
  --test) packages+=(
    libgtest-dev libgmock-dev                 # unit and end-to-end tests
    valgrind                                  # the memcheck run
    file lintian desktop-file-utils           # the Debian package: cpack needs file
    clang-format clang-tidy cppcheck shellcheck  # static checks
    libsdl2-dev                               # the benchmark's SDL2 subject, built and checked too; raylib for SDL
    libdrm-dev libgbm-dev libegl-dev libgles-dev  # the test of our patches: raylib for DRM and OpenGL ES
    openbox xcompmgr                          # desktop tests: an X11 window manager that frames windows, a compositor
    xserver-xorg-core xserver-xorg-video-dummy tigervnc-standalone-server x11-xkb-utils
                                              # end-to-end and desktop tests on Xorg and Xvnc too; setxkbmap
    twm xfonts-base fluxbox xfwm4 xfconf metacity marco mate-settings-daemon-common mutter dbus-daemon
    icewm kwin-x11 kwin-style-breeze jwm enlightenment
                                              # desktop tests: the other window managers, twm's fonts, the settings
                                              # and the session bus some of them need; KWin with its Breeze frames
    sway xwayland grim x11-xserver-utils      # desktop tests: a Wayland compositor, its X server, screenshots, xhost
    nlohmann-json3-dev                        # desktop tests: reading the compositor's window tree; the benchmark's JSON
    xauth                                     # end-to-end tests: xvfb-run, which makes its server a cookie
    appstream                                 # the metainfo file's validator
  ) ;;
  --bench) packages+=(
    libsdl2-dev                               # the SDL2 subject
    nlohmann-json3-dev                        # the figures written as JSON
  ) ;;
  '') ;;
  *) usage "tools/install-packages.sh [--test | --bench]" ;;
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
  fail "missing Debian packages; as root run: apt-get update && apt-get install ${missing[*]}"
fi

echo "==> installing Debian packages: ${missing[*]}"
# sudo asks for a password here, if it must: the steps below run under a time limit, away
# from the terminal.
[ ${#as_root[@]} -eq 0 ] || sudo -v || fail "sudo did not let $(id -un) install packages; as root run: apt-get install ${missing[*]}"
# apt's own output is kept, and named only when its failure is none of the known ones.
# Any error of the update fails it, so that an unreachable mirror is said as such.
log=$(mktemp "${TMPDIR:-/tmp}/hello-raylib-apt-XXXXXX.log")
mirror=$(debian_mirror)
limited 600 "$log" "${as_root[@]}" apt-get update -q --error-on=any ||
  fail "apt-get update failed: $cause"
# Set past sudo, which would drop it from the environment: apt must never ask. It waits
# a while for another apt or dpkg to finish.
limited 1800 "$log" "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
  --no-install-recommends -o DPkg::Lock::Timeout=120 "${missing[@]}" ||
  fail "installing ${missing[*]} failed: $cause"
rm -f "$log"
