#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what a desktop install puts in
# place with the real validators; then makes the .deb, checks its contents and its
# dependencies, and installs and removes it with apt-get where that touches no install
# of the user's own.
#
# Usage: package_test.sh BUILD_DIR
set -euo pipefail

build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

installed=(
    usr/bin/systime
    usr/share/applications/org.systime.systime.desktop
    usr/share/metainfo/org.systime.systime.metainfo.xml
    usr/share/man/man1/systime.1
    usr/share/icons/hicolor/scalable/apps/org.systime.systime.svg
    usr/share/icons/hicolor/16x16/apps/org.systime.systime.png
    usr/share/icons/hicolor/32x32/apps/org.systime.systime.png
    usr/share/icons/hicolor/48x48/apps/org.systime.systime.png
    usr/share/icons/hicolor/64x64/apps/org.systime.systime.png
)

# cmake --install into a DESTDIR.
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >/dev/null
for file in "${installed[@]}"; do
    [ -f "$work/root/$file" ] || fail "not installed: $file"
done
desktop-file-validate "$work/root/usr/share/applications/org.systime.systime.desktop" ||
    fail "the desktop entry does not validate"
appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.systime.systime.metainfo.xml" >"$work/as.log" 2>&1 ||
    { cat "$work/as.log"; fail "the AppStream metadata does not validate"; }
[ -z "$(groff -man -ww -z "$work/root/usr/share/man/man1/systime.1" 2>&1)" ] || fail "the man page has warnings"
grep -q '^Name\[mk\]=Корекција на системското време$' "$work/root/usr/share/applications/org.systime.systime.desktop" ||
    fail "the desktop entry has no Macedonian name"
grep -q '<name xml:lang="mk">Корекција на системското време</name>' \
    "$work/root/usr/share/metainfo/org.systime.systime.metainfo.xml" || fail "the metadata has no Macedonian name"

# The .deb.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/deb/systime_*.deb)
contents=$(dpkg-deb -c "$deb")
for file in "${installed[@]}"; do
    grep -q " \./$file\$" <<<"$contents" || fail "not in the package: $file"
done
depends=$(dpkg-deb -f "$deb" Depends)
for library in libqt6widgets6 libqt6gui6 libqt6core6 libxcb1 libstdc++6 libc6; do
    grep -q "$library" <<<"$depends" || fail "the package does not depend on $library: $depends"
done
if grep -q 'libqt6svg6' <<<"$depends"; then fail "the program should not need QtSvg at run time"; fi

# Installed and removed with apt-get, as root and only where no systime is installed.
if [ "$(id -u)" -eq 0 ] && ! dpkg -s systime >/dev/null 2>&1 && [ -n "${CI:-}" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; fail "apt-get cannot install the package"; }
    for file in "${installed[@]}"; do [ -f "/$file" ] || fail "apt-get did not install /$file"; done
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq systime >"$work/apt.log" 2>&1 ||
        { cat "$work/apt.log"; fail "apt-get cannot remove the package"; }
    for file in "${installed[@]}"; do [ ! -e "/$file" ] || fail "removing left /$file"; done
    echo "installed and removed with apt-get"
fi
echo "PASS: package"
