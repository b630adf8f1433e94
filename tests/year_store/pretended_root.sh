#!/usr/bin/env bash
# The tests of other users' files where root is only pretended, as rootless builders
# run the package's tests: root of a user namespace that maps no other user (unshare -r)
# and fakeroot. Dropping to another user is not real there, so each of those tests must
# skip and say why; none may fail.
#
# Usage: pretended_root.sh unshare|fakeroot STORE_TESTS
# Exits 77 (skipped) where the machine has no user namespaces or no fakeroot.
set -euo pipefail

how=$1
store_tests=$2
case $how in
unshare)
    unshare -r true 2>/dev/null || { echo "skipped: no user namespaces here"; exit 77; }
    wrapper=(unshare -r) ;;
fakeroot)
    command -v fakeroot >/dev/null || { echo "skipped: fakeroot is not installed"; exit 77; }
    # fakeroot preloads its library ahead of AddressSanitizer's runtime, which then
    # refuses to start unless told that the order is meant.
    export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0
    wrapper=(fakeroot) ;;
*)
    echo "usage: $0 unshare|fakeroot STORE_TESTS" >&2
    exit 2 ;;
esac

output=$("${wrapper[@]}" "$store_tests" --gtest_filter='Cases/SavePermission.*' 2>&1) || {
    echo "$output"
    echo "FAIL: the tests failed under $how"
    exit 1
}
ran=$(sed -n 's/^\[==========\] \([0-9]*\) tests\{0,1\} from .* ran\..*/\1/p' <<<"$output")
skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}, listed below:$/\1/p' <<<"$output")
reasons=$(grep -c '^needs root that can own files of others and drop to another user: ' <<<"$output" || true)
echo "under $how: ${ran:-0} ran, ${skipped:-0} skipped, $reasons with the reason"
if [ "${ran:-0}" -eq 0 ] || [ "${skipped:-0}" -ne "$ran" ] || [ "$reasons" -ne "$ran" ]; then
    echo "$output"
    echo "FAIL: under $how every test must be skipped with its reason"
    exit 1
fi
