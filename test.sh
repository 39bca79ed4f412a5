#!/usr/bin/env bash
# Builds everything, installing whatever is missing first, and runs every test: all of
# them in the normal build, the unit tests and a short end-to-end run again under
# AddressSanitizer and UBSan, the end-to-end checks and the test of our patches in the
# build for OpenGL ES, then the static checks; and last, every test skipped and why.
# Stopped, it ends what it started (but an install under way, which it lets finish).
# Under bash, however it was started (sh test.sh).
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
cd -P "$(dirname "$0")"
# shellcheck source=tools/setup-common.sh
. tools/setup-common.sh
[ $# -eq 0 ] || usage "./test.sh (it takes no arguments)"
[[ ${HELLO_TIME_SCALE:-1} =~ ^[1-9][0-9]?[0-9]?$ ]] ||
  fail "HELLO_TIME_SCALE is \"$HELLO_TIME_SCALE\": set it to a whole number from 1 to 999 (how many times longer the tests may wait), or unset it"

lock_checkout
tools/install-packages.sh --test
presets=(default sanitize)
if [ -z "${CMAKE_PREFIX_PATH:-}" ]; then
  # With the stock library beside ours, for the test of our patches; and both for OpenGL
  # ES too. A raylib of the user's own is built for one OpenGL, and with no stock beside it.
  ended_with_script deps/build-raylib.sh --stock
  ended_with_script deps/build-raylib.sh --gles2 --stock
  presets+=(gles2)
fi
# Measured: both builds with their tests take about 190 MB.
[ -f build/sanitize/CMakeCache.txt ] || need_space build 250 "building the program and its tests twice"
skipped=()
for preset in "${presets[@]}"; do
  echo "==> building ($preset)"
  configure "$preset"
  # The OpenGL ES build runs only the end-to-end checks, the compositor's and the test of
  # our patches.
  build=$preset
  [ "$preset" != gles2 ] || build=gles2-checks
  ended_with_script build_preset "$build"
  last=''
  [ "$preset" != default ] || last="; the last, the package built twice (reproducible), runs 3 to 4 minutes with no line"
  echo "==> testing ($preset): $(ctest --preset "$preset" -N | sed -n 's/^Total Tests: //p') tests side by side, a line as each ends$last"
  dir=$(build_dir "$preset")
  # Side by side, but for the tests that measure time, which run alone.
  ended_with_script ctest --preset "$preset" --parallel "$(nproc)" --no-tests=error --output-junit "$PWD/$dir/test-results.xml"
  mapfile -t -O "${#skipped[@]}" skipped < <(skipped_tests "$preset" "$dir/test-results.xml")
done
ended_with_script tools/static-checks.sh build
if [ ${#skipped[@]} -eq 0 ]; then
  echo "==> no test was skipped"
else
  echo "==> skipped tests (${#skipped[@]}), each with its reason:"
  printf '    %s\n' "${skipped[@]}"
  # A skip must say why; ctest also takes GoogleTest's "[  SKIPPED ]" anywhere in a test's
  # output for a skip, so a failure that quotes it would pass unseen.
  unexplained=$(printf '%s\n' "${skipped[@]}" | grep -c ': it said no reason' || true)
  [ "$unexplained" -eq 0 ] ||
    fail "$unexplained skipped tests said no reason: each must say why on a line beginning \"skipped: \", or it hides a failure"
fi
