#!/usr/bin/env bash
# Runs lintian at its most demanding, overrides shown, on the packages named (a .changes,
# .dsc or .deb each), and fails on every tag but those below, each with its reason. It
# needs nothing of the tree, so a root of another release can run it with its own lintian.
#
# Usage: lintian_check.sh FILE...
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

# Tags that no change to the package can remove: a first upload that no real upload made,
# and the policy of unstable, newer than Debian 12's.
declare -A allowed=(
    [initial-upload-closes-no-bugs]="no bug in the archive asks for this package"
    [newer-standards-version]="the package follows the policy of unstable, newer than this lintian"
)
# The package's own overrides, each with its reason beside it in debian/.
declare -A overridden=(
    [hardening-no-fortify-functions]="pread and readlink write to buffers allocated at run time, of a size the compiler cannot know"
    [very-long-line-length-in-source-file]="two test data files are long lines by design"
    [appstream-metadata-validation-failed]="the project has no homepage to name"
    [no-homepage-field]="the project has no homepage"
    [debian-watch-file-is-missing]="there is no upstream site to watch: the upstream tarball is made from the repository"
    [upstream-metadata-file-is-missing]="there is no upstream site, repository address or bug tracker to name"
)

[ $# -gt 0 ] || fail "usage: lintian_check.sh FILE..."
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "$(lintian --version) on $*"
lintian -EvIL +pedantic --show-overrides "$@" >"$log" 2>&1 || { cat "$log"; fail "lintian failed"; }
sed -n 's/^\([A-Z]: \)/lintian \1/p' "$log"
# (No process substitution: a bare root may have no /dev/fd.)
for tag in $(sed -n 's/^[EWIPX]: [^:]*: \([^ ]*\).*/\1/p' "$log" | sort -u); do
    [ -n "${allowed[$tag]:-}" ] || fail "lintian: $tag"
    echo "allowed lintian tag $tag: ${allowed[$tag]}"
done
for tag in $(sed -n 's/^O: [^:]*: \([^ ]*\).*/\1/p' "$log" | sort -u); do
    [ -n "${overridden[$tag]:-}" ] || fail "lintian tag overridden in the package: $tag"
    echo "overridden lintian tag $tag: ${overridden[$tag]}"
done
