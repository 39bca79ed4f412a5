#!/usr/bin/env bash
# Checks, with readelf, that an executable is hardened as Debian builds its packages.
#   tests/check-hardening.sh EXECUTABLE
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -u
# shellcheck source=tools/setup-common.sh
. "$(dirname "$0")/../tools/setup-common.sh"
[ $# -eq 1 ] || usage "tests/check-hardening.sh EXECUTABLE"
elf=$1
header=$(readelf -hW "$elf")
dynamic=$(readelf -dW "$elf")
segments=$(readelf -lW "$elf")
symbols=$(readelf --dyn-syms -W "$elf")
pie() { grep -q "Type:[[:space:]]*DYN" <<<"$header" && grep -q "FLAGS_1.*PIE" <<<"$dynamic"; }
full_relro() { grep -q GNU_RELRO <<<"$segments" && grep -Eq "BIND_NOW|FLAGS_1.*NOW" <<<"$dynamic"; }
no_exec_stack() { grep GNU_STACK <<<"$segments" | grep -Eq "RW[[:space:]]"; }
stack_protector() { grep -q __stack_chk_fail <<<"$symbols"; }
fortified() { grep -v __stack_chk_fail <<<"$symbols" | grep -Eq "__[a-z0-9_]+_chk"; }
passed=0 failed=0
check() {
  if "$2"; then
    echo "ok: $1"; passed=$((passed + 1))
  else
    echo "FAILED: $1"; failed=$((failed + 1))
  fi
}
check "position-independent executable" pie
check "full RELRO (-z relro -z now)" full_relro
check "non-executable stack" no_exec_stack
check "stack protector (-fstack-protector-strong)" stack_protector
check "fortified libc calls (-D_FORTIFY_SOURCE=2)" fortified
echo "hardening: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
