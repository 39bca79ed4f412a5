#!/usr/bin/env bash
# Checks, with readelf, that an executable is hardened as Debian builds its packages.
#   tests/check-hardening.sh EXECUTABLE
set -u
elf=$1
header=$(readelf -hW "$elf")
dynamic=$(readelf -dW "$elf")
segments=$(readelf -lW "$elf")
symbols=$(readelf --dyn-syms -W "$elf")
passed=0 failed=0
check() {
  if eval "$2"; then
    echo "ok: $1"; passed=$((passed + 1))
  else
    echo "FAILED: $1"; failed=$((failed + 1))
  fi
}
check "position-independent executable" 'grep -q "Type:[[:space:]]*DYN" <<<"$header" && grep -q "FLAGS_1.*PIE" <<<"$dynamic"'
check "full RELRO (-z relro -z now)" 'grep -q GNU_RELRO <<<"$segments" && grep -Eq "BIND_NOW|FLAGS_1.*NOW" <<<"$dynamic"'
check "non-executable stack" 'grep GNU_STACK <<<"$segments" | grep -Eq "RW[[:space:]]"'
check "stack protector (-fstack-protector-strong)" 'grep -q __stack_chk_fail <<<"$symbols"'
check "fortified libc calls (-D_FORTIFY_SOURCE=2)" 'grep -v __stack_chk_fail <<<"$symbols" | grep -Eq "__[a-z0-9_]+_chk"'
echo "hardening: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
