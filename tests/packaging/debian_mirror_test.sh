#!/usr/bin/env bash
# The archive that scripts/check-debian makes its roots from: the address from which a
# system's apt takes its own release, read from one-line and deb822 sources alike, in
# systems made up for each case; none found is a failure that says where it looked.
#
# Usage: debian_mirror_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$(cd "$1" && pwd)
. "$source_dir/tests/support/script.sh"
. "$source_dir/scripts/lib/chroot.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Each case: its name, the file under etc/apt that it writes, that file's text, and the
# address expected ("" when none must be found). The system is Debian 12.
cases=(
    one-line sources.list
    'deb http://one.example/debian bookworm main'
    http://one.example/debian

    one-line-options-and-others-first sources.list
    '# deb http://commented.example/debian bookworm main
deb-src http://source.example/debian bookworm main
deb http://security.example/debian-security bookworm-security main
deb [arch=amd64 signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://options.example/debian bookworm main'
    http://options.example/debian

    one-line-in-directory sources.list.d/debian.list
    'deb http://listed.example/debian bookworm main contrib'
    http://listed.example/debian

    deb822 sources.list.d/debian.sources
    'Types: deb-src
URIs: http://source.example/debian
Suites: bookworm
Components: main

Types: deb
# a snapshot of another day
URIs: http://first.example/debian http://second.example/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://security.example/debian-security
Suites: bookworm-security
Components: main'
    http://first.example/debian

    deb822-both-types sources.list.d/debian.sources
    'Types: deb deb-src
URIs: http://both.example/debian
Suites: bookworm-updates bookworm
Components: main'
    http://both.example/debian

    other-release-only sources.list
    'deb http://old.example/debian bullseye main
deb http://security.example/debian-security bookworm-security main'
    ''

    source-only sources.list.d/debian.sources
    'Types: deb-src
URIs: http://source.example/debian
Suites: bookworm
Components: main'
    ''
)

for ((i = 0; i < ${#cases[@]}; i += 4)); do
    name=${cases[i]} file=${cases[i + 1]} text=${cases[i + 2]} expected=${cases[i + 3]}
    root=$work/$name
    mkdir -p "$root/etc/apt/sources.list.d"
    printf 'PRETTY_NAME="Debian GNU/Linux 12 (bookworm)"\nVERSION_CODENAME=bookworm\n' >"$root/etc/os-release"
    printf '%s\n' "$text" >"$root/etc/apt/$file"
    code=0
    found=$(debian_mirror "$root" 2>"$work/error") || code=$?
    if [ -n "$expected" ]; then
        [ $code -eq 0 ] && [ "$found" = "$expected" ] ||
            fail "$name: found '$found' (exit code $code, $(cat "$work/error")), expected $expected"
    else
        [ $code -ne 0 ] || fail "$name: found '$found' where no archive serves bookworm"
        holds "$(cat "$work/error")" "no Debian archive for bookworm found in $root/etc/apt" ||
            fail "$name: the failure does not say where it looked: $(cat "$work/error")"
    fi
    echo "$name: ${found:-none, and said so}"
done
