#!/usr/bin/env bash
# Runs lintian at its most demanding, overrides shown, on the packages named (a .changes,
# .dsc or .deb each), and fails on every tag but those below, each with its reason. It
# needs nothing of the tree, so a root of another release can run it with its own lintian.
#
# Usage: lintian_check.sh FILE...
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

# Tags that stay, each with its reason: a first upload that closes no bug, and the tags on
# which the releases disagree (a field or level that Debian 12 needs and unstable calls
# redundant or old; a policy newer than an older lintian knows). An override would not do
# for the latter: a lintian that knows no such tag calls the override an error
# (alien-tag), and one that does not raise it calls the override unused.
declare -A allowed=(
    [initial-upload-closes-no-bugs]="no bug in the archive asks for this package"
    [newer-standards-version]="the package follows the policy of unstable, newer than this lintian"
    [package-uses-old-debhelper-compat-version]="Debian 12's debhelper has no stable level above 13"
    [redundant-priority-optional-field]="without the field, the lintian of Debian 12 warns (recommended-field) on the source and binary package, that of Debian 13 on the source"
    [redundant-rules-requires-root-no-field]="without the field, the dpkg of Debian 12 builds the binary targets as root or under fakeroot, and its lintian says so"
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
