#!/usr/bin/env bash
# The README's commands and the scripts they run, under bad conditions, each in a copy of
# the checkout (never one that holds a build of its own, or one with the library build
# copied in): unknown arguments, no network, a small disk, a full one (built, and during
# the library's build), a run with nothing changed, two set-ups at once, a read-only
# checkout, a patch of ours that no longer applies (and then mended), one left out of its
# series, a kept source changed, ./test.sh stopped. Each case must end with the one line it
# gives, and its time is printed. Needs root, for a network namespace (unshare -n) and
# small file systems.
#   tools/tests/check-setup.sh CHECKOUT
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -euo pipefail
# shellcheck source=tools/setup-common.sh
. "$(dirname "$0")/../setup-common.sh"
[ $# -eq 1 ] || usage "tools/tests/check-setup.sh CHECKOUT"
src=$(cd "$1" && pwd -P)
[ "$(id -u)" -eq 0 ] || { echo "skipped: needs root (unshare -n, mounting small file systems)"; exit 77; }
[ -f "$src/build/deps/prefix/built-from.txt" ] || fail "no library build in $src; run ./test.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/hello-raylib-setup-XXXXXX")
# shellcheck disable=SC2317  # run by the trap
cleanup() {
  local m
  while read -r m; do umount -l "$m"; done < <(awk -v w="$work" 'index($5, w "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r)
  rm -rf --one-file-system "$work"
}
trap cleanup EXIT

# The checkout's files, committed or not, without its build or history.
copy() {
  mkdir -p "$1"
  tar -C "$src" --exclude=./build --exclude=./.git -cf - . | tar -C "$1" -xf -
}
copy_built() {
  copy "$1"
  mkdir -p "$1/build/deps"
  cp -a "$src/build/deps/prefix" "$1/build/deps/"
}

failures=0
# Runs COMMAND... in DIR and checks its exit status and the last line of its standard
# error (or output, for a status 0) against a regular expression.
#   expect NAME DIR STATUS REGEX COMMAND...
expect() {
  local name=$1 dir=$2 want=$3 regex=$4 status=0 t0 took last
  shift 4
  t0=$(date +%s%N)
  (cd "$dir" && exec env -u DISPLAY "$@") >"$work/out" 2>"$work/err" </dev/null || status=$?
  took=$((($(date +%s%N) - t0) / 100000000))
  took=$((took / 10)).$((took % 10))
  if [ "$want" -eq 0 ]; then last=$(tail -n 1 "$work/out"); else last=$(tail -n 1 "$work/err"); fi
  if [ "$status" -eq "$want" ] && [[ $last =~ $regex ]] && { [ "$want" -eq 0 ] || [ "$(wc -l <"$work/err")" -eq 1 ]; }; then
    printf 'ok: %s: status %d in %s s: %s\n' "$name" "$status" "$took" "$last"
  else
    printf 'FAILED: %s: status %d (want %d) in %s s; wanted one line matching: %s\n' "$name" "$status" "$want" "$took" "$regex"
    sed 's/^/    out: /' "$work/out" | tail -n 20
    sed 's/^/    err: /' "$work/err" | tail -n 20
    failures=$((failures + 1))
  fi
}


echo "== unknown arguments or settings: one line, exit 2 (1 for a setting), nothing done"
copy "$work/fresh"
while read -r command; do
  # shellcheck disable=SC2086  # the words of the command
  expect "$command" "$work/fresh" 2 '^usage: ' $command
done <<'COMMANDS'
./run.sh --help
./test.sh x
bench/run --quik
bench/run --soak ten
bench/run --quick more
tools/install-packages.sh --tests
deps/build-raylib.sh --stocks
tools/static-checks.sh --build
tools/fresh-machine.sh bookworm trixie
packaging/check-package.sh build
COMMANDS
expect "a fresh machine of a release the project does not run on" "$work/fresh" 1 \
  "^error: 'sid' is not a Debian release the project runs on: give bookworm \\(12\\) or trixie \\(13\\)\$" \
  tools/fresh-machine.sh sid
expect "./test.sh with a time scale that is no whole number" "$work/fresh" 1 '^error: HELLO_TIME_SCALE is "1.5": ' \
  env HELLO_TIME_SCALE=1.5 ./test.sh
[ ! -e "$work/fresh/build" ] || { echo "FAILED: a usage error left $work/fresh/build"; failures=$((failures + 1)); }

echo "== no network: the library's sources are kept with the project, so all builds offline"
copy "$work/offline"
expect "never built, offline" "$work/offline" 0 'exited with status 0$' unshare -n ./run.sh
copy_built "$work/built"
# Both at once, offline: one waits for the other, and both build and run the program.
(cd "$work/built" && exec env -u DISPLAY unshare -n ./run.sh) >"$work/first" 2>&1 </dev/null &
first=$!
expect "library built, offline, while another ./run.sh runs" "$work/built" 0 'exited with status 0$' unshare -n ./run.sh
if wait "$first" && tail -n 1 "$work/first" | grep -q 'exited with status 0$'; then
  echo "ok: the other ./run.sh: $(tail -n 1 "$work/first")"
else
  echo "FAILED: the other ./run.sh:"; sed 's/^/    /' "$work/first" | tail -n 20; failures=$((failures + 1))
fi
# The one that waits names the other, and the program built before, if there is one.
if [ "$(cat "$work/first" "$work/out" | grep -cE '^==> waiting for another set-up in this checkout \(run\.sh, process [0-9]+\) to end(; the program built before can run meanwhile: .*/hello-raylib)?$')" -ne 1 ]; then
  echo "FAILED: not exactly one of the two said it was waiting for the other, naming it"; failures=$((failures + 1))
fi

expect "./run.sh with a tests' time scale that is no whole number, in a built checkout" "$work/built" 0 \
  'exited with status 0$' env HELLO_TIME_SCALE=abc ./run.sh
expect "a raylib of one's own that is not there, in a built checkout" "$work/built" 1 \
  '^error: CMAKE_PREFIX_PATH names "/nonexistent", which is no folder: ' env CMAKE_PREFIX_PATH=/nonexistent ./run.sh

echo "== a small disk"
for mb in 40 70 120; do
  mkdir -p "$work/disk-$mb"
  mount -t tmpfs -o "size=${mb}m" tmpfs "$work/disk-$mb"
  copy "$work/disk-$mb/checkout"
  expect "never built, $mb MB disk" "$work/disk-$mb/checkout" 1 \
    "^error: only [0-9]+ MB free in .*, and $library_build_what needs about $library_build_mb MB: free some space and run again\$" \
    ./run.sh
  umount "$work/disk-$mb"
done

# Built, then run again: nothing is written that did not change (but the screenshots); then
# on a full disk, each a line saying so.
mkdir -p "$work/disk-full"
mount -t tmpfs -o size=300m tmpfs "$work/disk-full"
copy_built "$work/disk-full/checkout"
full=$work/disk-full/checkout
expect "built on a small disk" "$full" 0 'exited with status 0$' ./run.sh
expect "run again, to settle what a first build leaves to the next" "$full" 0 'exited with status 0$' ./run.sh
touch "$work/disk-full/before"
sleep 1
expect "run again with nothing changed" "$full" 0 'exited with status 0$' ./run.sh
rewritten=$(find "$full/build" -type f -newer "$work/disk-full/before" ! -name 'hello-raylib-*.png' ! -name .setup-lock.holder)
if [ -n "$rewritten" ]; then
  echo "FAILED: a run with nothing changed rewrote $(wc -l <<<"$rewritten") files, such as $(head -n 1 <<<"$rewritten")"
  failures=$((failures + 1))
fi
rm -f "$full"/build/hello-raylib-*.png
dd if=/dev/zero of="$work/disk-full/filler" bs=1M 2>/dev/null || true
expect "a full disk, built" "$full" 1 \
  '^error: could not save the screenshot build/hello-raylib-1-start\.png: No space left on device; free some space and run again$' \
  ./run.sh
rm "$work/disk-full/filler"
expect "the disk freed again" "$full" 0 'exited with status 0$' ./run.sh
rm -rf "$full/build"
# The library's build fills the disk: the disk filled once it has begun.
(for _ in $(seq 600); do [ ! -e "$full/build/deps/build/glfw.log" ] || break; sleep 0.05; done
 dd if=/dev/zero of="$work/disk-full/filler" bs=1M 2>/dev/null || true) &
filling=$!
expect "the disk filled during the library's build" "$full" 1 \
  "^error: building glfw failed: the disk holding .*/build/deps/build is full; free some space and run again\$" \
  deps/build-raylib.sh
wait "$filling" || true
umount "$work/disk-full"

echo "== the library's sources: a patch of ours that no longer applies, a kept source changed"
copy "$work/stale"
sed -i 's/^ \(.*CORE.Time.frame = CORE.Time.update + CORE.Time.draw;\)$/ \1 \/\/ another version/' \
  "$work/stale/deps/patches/raylib/frame-pacing-on-deadlines.patch"
expect "a patch that no longer applies" "$work/stale" 1 \
  '^error: our patch deps/patches/raylib/frame-pacing-on-deadlines\.patch does not apply to raylib_[^ ]+; rework it' \
  deps/build-raylib.sh
# In a built checkout: the patch mended again, the next run builds from a whole patched tree.
copy_built "$work/mended"
broken=$work/mended/deps/patches/raylib/draw-shapes-flat.patch
cp "$broken" "$work/draw-shapes-flat.patch"
# Its first context line changed, as a new version of raylib would change it.
awk '!done && hunk && /^ / { $0 = $0 " // another version"; done = 1 } /^@@/ { hunk = 1 } { print }' \
  "$work/draw-shapes-flat.patch" >"$broken"
expect "a patch that no longer applies, in a built checkout" "$work/mended" 1 \
  '^error: our patch deps/patches/raylib/draw-shapes-flat\.patch does not apply to raylib_[^ ]+; rework it' \
  deps/build-raylib.sh
cp "$work/draw-shapes-flat.patch" "$broken"
expect "the patch mended again" "$work/mended" 0 '^==> raylib and GLFW installed in ' deps/build-raylib.sh
if ! grep -q FramedWindowPosition "$work/mended"/build/deps/src/patched/raylib_*/src/platforms/rcore_desktop_glfw.c; then
  echo "FAILED: the patched raylib tree lacks the last patch of the series"; failures=$((failures + 1))
fi
copy "$work/with sp ace"
expect "the library built in a checkout whose path holds a space" "$work/with sp ace" 0 \
  '^==> raylib and GLFW installed in ' deps/build-raylib.sh
copy "$work/left-out"
sed -i 's/^draw-shapes-flat\.patch$/# &/' "$work/left-out/deps/patches/raylib/series"
expect "a patch commented out of its series" "$work/left-out" 1 \
  '^error: deps/patches/raylib/draw-shapes-flat\.patch is not named in its series \(or only commented out\); add it' \
  deps/build-raylib.sh
copy "$work/changed"
echo '/* changed */' >>"$work/changed/deps/sources/raylib/src/rcore.c"
expect "a kept source changed" "$work/changed" 1 \
  '^error: deps/sources/raylib is not the raylib [^ ]+ its record names; restore it' deps/build-raylib.sh
copy "$work/linked"
chmod +x "$work/linked/deps/sources/glfw3/src/window.c"
expect "a kept source made executable" "$work/linked" 1 \
  '^error: deps/sources/glfw3 is not the glfw3 [^ ]+ its record names; restore it' deps/build-raylib.sh
chmod -x "$work/linked/deps/sources/glfw3/src/window.c"
ln -s rcore.c "$work/linked/deps/sources/raylib/src/rcore-link.c"
expect "a kept source with a new symbolic link" "$work/linked" 1 \
  '^error: deps/sources/raylib is not the raylib [^ ]+ its record names; restore it' deps/build-raylib.sh
copy_built "$work/changed-built"
echo '/* changed */' >>"$work/changed-built/deps/sources/raylib/src/rshapes.c"
expect "a kept source changed after the library was built" "$work/changed-built" 1 \
  '^error: deps/sources/raylib is not the raylib [^ ]+ its record names; restore it' ./run.sh

echo "== ./test.sh stopped by SIGTERM: it ends what it started, and exits 143"
copy "$work/stopped"
# Its set-up done, and cmake and ctest as stand-ins: this ctest starts two tests that would
# outlive it, as ctest's do when it is ended alone.
printf '#!/bin/sh\nexit 0\n' | tee "$work/stopped/tools/install-packages.sh" >"$work/stopped/deps/build-raylib.sh"
mkdir -p "$work/stand-ins"
printf '#!/bin/sh\nexit 0\n' >"$work/stand-ins/cmake"
cat >"$work/stand-ins/ctest" <<EOF
#!/bin/bash
case " \$* " in *" -N "*) echo "Total Tests: 2"; exit 0 ;; esac
for test in 1 2; do bash -c 'echo \$\$ >>"$work/tests-running"; exec sleep 600' & done
wait
EOF
chmod +x "$work/stand-ins/"* "$work/stopped/tools/install-packages.sh" "$work/stopped/deps/build-raylib.sh"
: >"$work/tests-running"
(cd "$work/stopped" && PATH=$work/stand-ins:$PATH exec ./test.sh) >"$work/out" 2>&1 </dev/null &
testing=$!
for _ in $(seq 300); do
  [ "$(wc -l <"$work/tests-running")" != 2 ] || break
  sleep 0.1
done
kill -TERM "$testing"
status=0
wait "$testing" || status=$?
left=()
while read -r pid; do
  [ ! -e "/proc/$pid" ] || [ "$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null)" = Z ] || left+=("$pid")
done <"$work/tests-running"
if [ "$status" -eq 143 ] && [ ${#left[@]} -eq 0 ] && [ "$(wc -l <"$work/tests-running")" -eq 2 ]; then
  echo "ok: ./test.sh stopped: status 143, neither of its 2 tests left"
else
  echo "FAILED: ./test.sh stopped: status $status (want 143), ${#left[@]} of its tests left running: ${left[*]}"
  sed 's/^/    /' "$work/out" | tail -n 20
  kill -KILL "${left[@]}" 2>/dev/null || true
  failures=$((failures + 1))
fi

echo "== a read-only checkout"
for name in fresh built; do
  mount --bind -o ro "$work/$name" "$work/$name"
  expect "read-only, $name" "$work/$name" 1 '^error: cannot write in .*/build: the checkout must be writable, as the build goes under it$' \
    ./run.sh
  umount "$work/$name"
done

[ "$failures" -eq 0 ] && echo "set-up under bad conditions: all passed"
exit "$((failures > 0))"
