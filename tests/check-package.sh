#!/usr/bin/env bash
# Makes the Debian package, checks it with lintian, desktop-file-validate and appstreamcli
# (offline), then runs the program from the package's contents on a private Xvfb: its
# window appears, each key moves the square, and Escape ends it with status 0.
#   tests/check-package.sh BUILD_DIR E2E_TESTS
set -euo pipefail
build=$1 e2e_tests=$2
cd "$build"
cpack -G DEB >/dev/null
deb=$(ls -t hello-raylib_*.deb | head -n 1)
echo "package: $build/$deb"
lintian --fail-on error,warning "$deb" 2> >(grep -v 'root privileges' >&2)
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/hello-raylib.desktop"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
HELLO_E2E_PROGRAM="$root/usr/bin/hello-raylib" "$e2e_tests" --gtest_filter='Smoke.*' --gtest_brief=1
