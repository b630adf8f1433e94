#!/usr/bin/env bash
# The project's scripts as a newcomer meets them: each says what it does with --help and
# refuses an unknown argument; one that must install a package, run by a user who is
# neither root nor has sudo, says how to go on; and scripts/test runs every phase when
# some fail, sums up what failed and exits 1, or says that all passed. For that last,
# scripts/test runs in a copy of the tree, with cmake, make, ctest, clang-format, nice
# and apt-get replaced by stand-ins that fail where a case says and record how they were
# called.
#
# Usage: scripts_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$(cd "$1" && pwd)
. "$source_dir/tests/support/script.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The user nobody runs what it holds.
chmod 755 "$work"

# --help and an unknown argument, for each script.
while read -r script; do
    code=0
    out=$("$source_dir/scripts/$script" --help 2>&1) || code=$?
    [ $code -eq 0 ] || fail "scripts/$script --help ended with $code: $out"
    holds "$(first_line "$out")" "Usage: scripts/$script " || fail "scripts/$script --help shows no usage: $out"
    code=0
    out=$("$source_dir/scripts/$script" --no-such-option 2>&1 >/dev/null) || code=$?
    [ $code -eq 2 ] || fail "scripts/$script took an unknown argument (exit code $code)"
    holds "$out" "scripts/$script: unknown" || fail "scripts/$script does not say what it refused: $out"
    echo "scripts/$script: --help shows its usage; an unknown argument is refused"
done <<'EOF'
test
run
bench
screenshot
orig-tarball
check-debian
EOF

# A package missing, neither root nor sudo: the user is told to run as root or to install
# sudo, and nothing is tried. As root the case runs as the user nobody; the PATH holds
# only what install_missing uses, so no sudo is found whatever the machine has.
mkdir -p "$work/path"
for tool in bash id basename dpkg dpkg-query dpkg-checkbuilddeps sed apt-cache; do
    ln -s "$(command -v "$tool")" "$work/path/$tool"
done
as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
code=0
out=$(cd "$source_dir" && "${as_user[@]}" env PATH="$work/path" bash -c \
    '. scripts/lib/packages.sh && install_missing systime-test-no-such-package' scripts/run 2>&1) || code=$?
[ $code -eq 1 ] || fail "a missing package without root or sudo ended with $code: $out"
holds "$out" "run this as root, or install sudo" || fail "no word of root or sudo: $out"
if holds "$out" "command not found"; then fail "a command was missing: $out"; fi
echo "without root or sudo: $out"

# scripts/test in a copy of the tree. Each stand-in appends its arguments to calls.
copy=$work/tree
mkdir -p "$copy" "$work/bin"
git -C "$source_dir" ls-files -z -- scripts debian | tar -C "$source_dir" --null -T - -cf - | tar -C "$copy" -xf -
stand_in() { printf '#!/bin/bash\necho "%s $*" >>"%s/calls"\n%s\n' "$1" "$work" "$2" >"$work/bin/$1"; }
stand_in cmake '[[ " $* " != *" -B build-release "* || -z "$FAIL_CONFIGURE" ]]'
stand_in make ':'
stand_in ctest '[[ " $* " != *" --test-dir build "*" -L timing"* || -z "$FAIL_TIMED" ]]'
stand_in clang-format 'echo "Debian clang-format version 19.1.7"'
stand_in apt-get 'echo "apt-get must not run in this test" >&2; exit 1'
stand_in nice 'echo "stat::number_of_executed_units: 7"; [ -z "$FAIL_FUZZ" ]'
chmod +x "$work/bin"/*

# run_test FAIL_CONFIGURE FAIL_TIMED FAIL_FUZZ: runs scripts/test with the failures that
# are set; sets out, code and calls.
run_test() {
    rm -f "$work/calls"
    code=0
    out=$(cd "$copy" && FAIL_CONFIGURE=$1 FAIL_TIMED=$2 FAIL_FUZZ=$3 FUZZ_SECONDS=1 PATH="$work/bin:$PATH" \
        scripts/test 2>&1) || code=$?
    calls=$(cat "$work/calls")
}

# Failing phases, alone or together: the summary names exactly those, and the phases after
# them still ran, to the last of the sanitized tests and every fuzz target.
while IFS='|' read -r configure timed fuzz summary; do
    run_test "$configure" "$timed" "$fuzz"
    [ $code -eq 1 ] || fail "with $summary failing, scripts/test ended with $code: $out"
    [ "$(grep '^== FAILED: ' <<<"$out" || true)" = "== FAILED: $summary" ] ||
        fail "the summary does not name \"$summary\" alone: $out"
    holds "$calls" "ctest --test-dir build-sanitize --output-on-failure -j" ||
        fail "with $summary failing, the sanitized tests did not run: $calls"
    [ "$(grep -c '^nice ' <<<"$calls")" -eq 2 ] || fail "with $summary failing, not every fuzz target ran: $calls"
    echo "failing $summary: every phase ran; the summary names them; exit code 1"
done <<'EOF'
yes|||configure
|yes||timed tests
||yes|fuzz integer_text, fuzz profile
yes|yes||configure, timed tests
EOF

# Nothing failing: every phase passed, and the format check of another clang-format is
# skipped with its reason, not failed.
run_test '' '' ''
[ $code -eq 0 ] || fail "with nothing failing, scripts/test ended with $code: $out"
holds "$out" "== Passed: every phase" || fail "no word that every phase passed: $out"
holds "$out" "Skipped: the files are formatted as clang-format 14 formats them, and this is clang-format 19" ||
    fail "the format check of clang-format 19 does not say it is skipped: $out"
if holds "$calls" "apt-get "; then fail "scripts/test installed: $calls"; fi
echo "nothing failing: every phase passed; the format check of clang-format 19 is skipped with its reason"
echo "PASS: scripts"
