#!/usr/bin/env bash
# The short end-to-end run under valgrind (HELLO_E2E_WRAP: valgrind and its options), once
# valgrind is seen to run a small program to its end here; otherwise skipped, saying why.
#   tests/e2e/memcheck.sh PROBE E2E_TESTS
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -uo pipefail
# shellcheck source=tools/setup-common.sh
. "$(dirname "$0")/../../tools/setup-common.sh"
[ $# -eq 2 ] || usage "tests/e2e/memcheck.sh PROBE E2E_TESTS"
probe=$1 e2e_test=$2
# The wrapper's words, a backslash keeping a space in one: as read does without -r.
# shellcheck disable=SC2162
read -a wrapper <<<"$HELLO_E2E_WRAP"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
limit=$((60 * ${HELLO_TIME_SCALE:-1}))  # longer on a slow machine
timeout --kill-after=5 "$limit" "${wrapper[@]}" "$probe" >"$log" 2>&1 || status=$?
if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
  echo "skipped: valgrind cannot end a process whose other thread is blocked here (its probe ran on for $limit s)"
  exit 77
elif [ "$status" -ne 0 ]; then
  echo "skipped: valgrind cannot run here: $(grep -m1 -vE '^==[0-9]+== *$' "$log" || echo "it exited with status $status")"
  exit 77
fi
exec "$e2e_test" --gtest_filter='Smoke.*'
