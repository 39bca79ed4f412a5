#!/usr/bin/env bash
# Makes the Debian package, checks it with lintian, desktop-file-validate and appstreamcli
# (offline), checks that its copyright file is machine-readable and, when our library build
# is linked in, names each patch its stamp STAMP names and the holder of each piece of code
# linked in, and that the packages its build used are recorded; then runs the program from the
# package's contents on a private Xvfb: its window appears, each key moves the square, and
# Escape ends it with status 0.
#   packaging/check-package.sh BUILD_DIR E2E_TESTS [STAMP]
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=tools/setup-common.sh
. "$(dirname "$0")/../tools/setup-common.sh"
[ $# -eq 2 ] || [ $# -eq 3 ] || usage "packaging/check-package.sh BUILD_DIR E2E_TESTS [STAMP]"
build=$1 e2e_test=$2 stamp=${3:-}
cmake --build "$build" --target deb >/dev/null
cd "$build"
deb=$(newest hello-raylib_*.deb)
echo "package: $build/$deb"
lintian --fail-on error,warning "$deb" 2> >(grep -v 'root privileges' >&2)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/hello-raylib.desktop"
[ -n "$(dpkg-deb -f "$deb" Homepage)" ] || fail "the package names no Homepage"
# The manual says how the program ends (by a signal too), names each variable the program's
# own words name, and where to read on.
manual=$(zcat "$root/usr/share/man/man6/hello-raylib.6.gz")
for section in 'EXIT STATUS' ENVIRONMENT 'SEE ALSO'; do
  grep -qx "\.SH \"\{0,1\}$section\"\{0,1\}" <<<"$manual" || fail "the manual page has no $section section"
done
grep -q 'Ended by a signal' <<<"$manual" || fail "the manual page's EXIT STATUS does not say how a signal ends it"
for variable in $(strings "$root/usr/bin/hello-raylib" | grep -oE '\b(DISPLAY|XAUTHORITY)\b' | sort -u); do
  grep -qx "\.B $variable" <<<"$manual" || fail "the program's words name $variable, which the manual page's ENVIRONMENT does not"
done
# The copyright file is machine-readable (each line a field, a continuation or blank), and
# names every patch applied to our library build when that is linked in.
copyright=$root/usr/share/doc/hello-raylib/copyright
if bad=$(grep -nvE '^([A-Za-z-]+:( |$)|[[:blank:]]|$)' "$copyright"); then
  fail "the copyright file has a line that is no field and no continuation: $bad"
fi
if [ -n "$stamp" ]; then
  for library in raylib glfw; do
    while read -r patch; do
      grep -qF "$patch" "$copyright" || fail "the copyright file does not name $library patch $patch"
    done < <(stamp_value "$stamp" "$library-patch")
  done
  # It names the holder of each piece of code the program holds, told here apart from how
  # the file is made: by the names of the functions linked in (the built program, as the
  # package's is stripped), against who holds their source, as the bundled sources say.
  symbols=$(nm hello-raylib | awk '{ print $NF }')
  grep -qx InitWindow <<<"$symbols" || fail "nm finds no InitWindow in $build/hello-raylib"
  while IFS='|' read -r pattern holder what; do
    if grep -qE "$pattern" <<<"$symbols"; then
      grep -qF "$holder" "$copyright" || fail "the program holds $what (functions $pattern), but the copyright file does not name $holder"
    fi
  done <<'HOLDERS'
^InitWindow$|Ramon Santamaria|raylib
^qoi_|Dominic Szablewski|qoi.h
^glad_gl|The Khronos Group|glad.h
^stbi_|Sean Barrett|stb_image
^stbtt_|Sean Barrett|stb_truetype
^stbrp_|Sean Barrett|stb_rect_pack
^stb_perlin|Sean Barrett|stb_perlin
^sinfl|Micha Mettke|sinfl.h
^sdefl|Micha Mettke|sdefl.h
^glfwCreateWindow$|Torsten Walluhn|GLFW's window.c
^glfwUpdateGamepadMappings$|Sam Lantinga|GLFW's gamepad mappings
^_glfwConnectNull$|Google Inc|GLFW's null platform
HOLDERS
  # glad.h under the licences its generator gives its output, which Debian's file leaves out.
  if grep -qE '^glad_gl' <<<"$symbols"; then
    stanza=$(awk -v RS= '/\n raylib\/src\/external\/glad\.h(\n|$)/' "$copyright")
    grep -qx 'License: Expat and (WTFPL or CC0-1.0) and Apache-2.0' <<<"$stanza" ||
      fail "the copyright file gives glad.h not as Expat and (WTFPL or CC0-1.0) and Apache-2.0"
  fi
fi
# Beside the package, the Debian packages its build used, with the versions installed: the
# compiler's, the headers', the program's runtime's (libgcc-s1, known to dpkg under /lib on
# Debian 12) and those that made the package (cpack's libarchive, gzip, dpkg-dev, file); and
# the package's checksum and the source's revision.
record=$(newest hello-raylib_*.built-with.txt)
[ -n "$record" ] || fail "no record of the packages the build used beside $deb"
archiver=$(dpkg -S "*/$(ldd "$(command -v cpack)" | sed -n 's/.*\(libarchive[^ ]*\) => .*/\1/p')" | head -n 1 | cut -d: -f1)
for package in g++ binutils libx11-dev libgcc-s1 gzip dpkg-dev file "$archiver"; do
  want="package: $(dpkg-query -W -f='${binary:Package} ${Version}' "$package")"
  grep -qxF "$want" "$record" || fail "$record does not say \"$want\""
done
want="sha256: $(sha256sum "$deb" | cut -d' ' -f1)  $deb"
grep -qxF "$want" "$record" || fail "$record does not say \"$want\""
if revision=$(git -C "$checkout" rev-parse HEAD 2>/dev/null); then
  grep -q "^source: $revision" "$record" || fail "$record does not name the source's revision $revision"
fi
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
HELLO_E2E_PROGRAM="$root/usr/bin/hello-raylib" "$e2e_test" --gtest_filter='Smoke.*' --gtest_brief=1
