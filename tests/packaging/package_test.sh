#!/usr/bin/env bash
# Builds the program optimised, as it is shipped, installs that build into a temporary
# DESTDIR and checks what a desktop install puts in place with the real validators; then
# makes the .deb, checks its control fields, its copyright file and changelog, and has
# lintian judge it. As root in CI, where no systime is installed, it also installs the
# .deb with apt-get as a minimal system does (no recommended packages), runs the
# installed program in a private X server, and purges the package again.
#
# Usage: package_test.sh SOURCE_DIR RELEASE_BUILD_DIR BELL_WATCH
# BELL_WATCH is the tests' X client that reports the server's bells.
# The release build directory is kept between runs, so only the first run builds it all.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
build=$2
bell_watch=$3
. "$source_dir/scripts/lib/desktop.sh"
. "$source_dir/tests/support/script.sh"

work=$(mktemp -d)
installed_by_us=
cleanup() {
    stop_started
    stop_private_display
    if [ -n "$installed_by_us" ]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq systime >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >"$work/build.log" 2>&1 &&
    cmake --build "$build" -j"$(nproc)" >>"$work/build.log" 2>&1 ||
    { cat "$work/build.log"; fail "the release build failed"; }
build=$(cd "$build" && pwd)

doc=usr/share/doc/systime
installed=(
    usr/bin/systime
    usr/share/applications/org.systime.systime.desktop
    usr/share/metainfo/org.systime.systime.metainfo.xml
    usr/share/man/man1/systime.1.gz
    $doc/copyright
    $doc/changelog.gz
    usr/share/icons/hicolor/scalable/apps/org.systime.systime.svg
    usr/share/icons/hicolor/16x16/apps/org.systime.systime.png
    usr/share/icons/hicolor/32x32/apps/org.systime.systime.png
    usr/share/icons/hicolor/48x48/apps/org.systime.systime.png
    usr/share/icons/hicolor/64x64/apps/org.systime.systime.png
)

# cmake --install into a DESTDIR.
root=$work/root
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
for file in "${installed[@]}"; do
    [ -f "$root/$file" ] || fail "not installed: $file"
done
desktop-file-validate "$root/usr/share/applications/org.systime.systime.desktop" ||
    fail "the desktop entry does not validate"
metainfo=$root/usr/share/metainfo/org.systime.systime.metainfo.xml
appstreamcli validate --pedantic --no-net "$metainfo" >"$work/as.log" 2>&1 ||
    { cat "$work/as.log"; fail "the AppStream metadata does not validate"; }
# Even an info or a pedantic remark counts.
if grep -q '^[EWIP]: ' "$work/as.log"; then cat "$work/as.log"; fail "the AppStream metadata has remarks"; fi
[ -z "$(zcat "$root/usr/share/man/man1/systime.1.gz" | groff -man -ww -z 2>&1)" ] || fail "the man page has warnings"
grep -q '^Name\[mk\]=Корекција на системското време$' "$root/usr/share/applications/org.systime.systime.desktop" ||
    fail "the desktop entry has no Macedonian name"
grep -q '<name xml:lang="mk">Корекција на системското време</name>' "$metainfo" ||
    fail "the metadata has no Macedonian name"
grep -q '^  <project_license>MIT</project_license>$' "$metainfo" || fail "the metadata declares no MIT licence"

# The licence: MIT in LICENSE, and the same text in the machine-readable copyright file.
license=$source_dir/LICENSE
copyright=$root/$doc/copyright
[ "$(head -n3 "$license")" = "$(printf 'MIT License\n\nCopyright (c) 2026 The systime developers')" ] ||
    fail "LICENSE does not start with the MIT licence and its copyright line"
[ "$(head -n1 "$copyright")" = 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ] ||
    fail "the copyright file is not in the machine-readable format 1.0"
# The paragraph of all files: who holds the copyright and under which licence.
files_paragraph=$(sed -n '/^Files: \*$/,/^$/p' "$copyright")
grep -qx 'Copyright: 2026 The systime developers' <<<"$files_paragraph" || fail "copyright holder: $files_paragraph"
grep -qx 'License: Expat' <<<"$files_paragraph" || fail "licence of the files: $files_paragraph"
# The stand-alone licence paragraph, unfolded (one blank of indent, "." for an empty line),
# is LICENSE from its permission notice on.
awk -v RS= '{ n = split($0, line, "\n"); if (line[1] == "License: Expat") for (i = 2; i <= n; i++) print line[i] }' \
    "$copyright" | sed 's/^ //; s/^\.$//' >"$work/licence"
sed -n '/^Permission is hereby granted/,$p' "$license" | cmp -s - "$work/licence" ||
    { diff <(sed -n '/^Permission is hereby granted/,$p' "$license") "$work/licence" || true
      fail "the licence in the copyright file is not the one of LICENSE"; }

# The .deb.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/deb/systime_*.deb)
contents=$(dpkg-deb -c "$deb")
for file in "${installed[@]}"; do
    grep -q " \./$file\$" <<<"$contents" || fail "not in the package: $file"
done
field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
# libqt6gui6 holds the X11 platform plugin and the compose input context.
for library in libqt6widgets6 libqt6gui6 libqt6core6 libxcb1 libstdc++6 libc6; do
    grep -q "$library" <<<"$depends" || fail "the package does not depend on $library: $depends"
done
if grep -q 'libqt6svg6' <<<"$depends"; then fail "the program should not need QtSvg at run time"; fi
# libcanberra is loaded at the first beep on Wayland, not linked.
if grep -q 'libcanberra' <<<"$depends"; then fail "the program should not link libcanberra: $depends"; fi
[ "$(field Recommends)" = 'fonts-liberation2, qt6-wayland, libcanberra0, libcanberra-pulse' ] ||
    fail "Recommends: $(field Recommends)"
[ "$(field Maintainer)" = 'The systime developers <maintainers@systime.invalid>' ] ||
    fail "Maintainer: $(field Maintainer)"
[ "$(field Section)" = utils ] && [ "$(field Priority)" = optional ] ||
    fail "Section $(field Section), Priority $(field Priority)"
[ -z "$(field Homepage)" ] || fail "a Homepage that does not exist: $(field Homepage)"
# The changelog's latest entry is this version, by the package's maintainer.
zcat "$root/$doc/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$(field Version)" ] ||
    fail "the changelog's latest version is not the package's $(field Version)"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Maintainer)" = "$(field Maintainer)" ] ||
    fail "the changelog is signed by another maintainer"
grep -q "<release version=\"$(field Version)\"" "$metainfo" || fail "the metadata lists no release $(field Version)"

# lintian: no error and no warning; infos and pedantic remarks are shown.
lintian --fail-on error,warning --display-info --pedantic "$deb" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log"; fail "lintian rejects the package"; }
sed -n 's/^\([IP]: \)/lintian \1/p' "$work/lintian.log"

# Installed by apt-get as a minimal system installs it: as root in CI, and only where no
# systime is installed.
if [ "$(id -u)" -ne 0 ] || dpkg -s systime >/dev/null 2>&1 || [ -z "${CI:-}" ]; then
    echo "PASS: package (not installed: that needs root, CI set and no systime installed)"
    exit 0
fi

packages() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}:${Architecture} ${Version}\n' | sort; }
packages >"$work/before"
installed_by_us=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get cannot install the package"; }
for file in "${installed[@]}"; do [ -f "/$file" ] || fail "apt-get did not install /$file"; done
packages >"$work/after-install"
added=$(comm -13 "$work/before" "$work/after-install")
for recommended in fonts-liberation2 qt6-wayland libcanberra0 libcanberra-pulse; do
    if [[ $added == *" $recommended:"* ]]; then
        fail "a minimal install pulled in the recommended $recommended"
    fi
done

# The installed program in a private X server with a window manager and a keyboard layout
# with dead keys, in a home of its own. The input method is Qt's default.
start_private_display "$work" window-manager || fail "the X server or the window manager did not start"
setxkbmap -layout us -variant intl || fail "cannot set a keyboard layout with dead keys"
mkdir -p "$work/config" "$work/home"
env -u QT_QPA_PLATFORM -u QT_PLUGIN_PATH -u QT_IM_MODULE -u QT_IM_MODULES -u XMODIFIERS -u WAYLAND_DISPLAY \
    XDG_CONFIG_HOME="$work/config" HOME="$work/home" LC_ALL=C.UTF-8 /usr/bin/systime 2>"$work/stderr" &
pid=$!
pids+=("$pid")
eventually "xdotool search --onlyvisible --class '^systime\$'" ||
    fail "the installed program shows no window: $(cat "$work/stderr")"
window=$(first_line "$(xdotool search --onlyvisible --class '^systime$')")
timeout 10 xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
eventually 'test "$(xdotool getactivewindow)" = "$window"' || fail "the window did not become active"
for plugin in platforms/libqxcb.so platforminputcontexts/libcomposeplatforminputcontextplugin.so; do
    grep -q "/qt6/plugins/$plugin\$" "/proc/$pid/maps" || fail "the installed program has not loaded $plugin"
done

# A dead key and a letter must arrive as the one composed character, which the field
# refuses with a beep: it still holds 2003 and one bell rings for each pair. Uncomposed,
# the dead key types nothing or the accent and the letter comes plain; the digit 1 of the
# second pair would then be typed, so a missing composition shows in every case.
start_bell_watch "$bell_watch"
text=$(field_text)
[ "$text" = 2003 ] || fail "the field does not start with 2003: $text"
pairs=0
while read -r dead letter composed; do
    xdotool key --clearmodifiers End "$dead" "$letter"
    pairs=$((pairs + 1))
    eventually '[ "$(bells)" -ge $pairs ]' || fail "$dead $letter ($composed) rang no bell"
    text=$(field_text)
    [ "$text" = 2003 ] || fail "$dead $letter typed \"$text\" into the field, not a refused \"$composed\""
done <<'EOF'
dead_acute e é
dead_circumflex 1 ¹
dead_diaeresis u ü
EOF
[ "$(bells)" -eq $pairs ] || fail "$pairs composed characters rang $(bells) bells"
wmctrl -i -c "$window"
wait_for_exit
[ $code -eq 0 ] || fail "the installed program ended with $code: $(cat "$work/stderr")"
[ ! -e "$work/config/SysTime.ini" ] || fail "closing the window wrote the settings file"

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq systime >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get cannot remove the package"; }
installed_by_us=
for file in "${installed[@]}"; do [ ! -e "/$file" ] || fail "removing left /$file"; done
[ ! -e "/$doc" ] || fail "removing left /$doc"
# Every package that was installed before still is, as it was; systime is gone for good.
packages >"$work/after-purge"
[ -z "$(comm -23 "$work/before" "$work/after-purge")" ] ||
    fail "the install changed packages that were there: $(comm -23 "$work/before" "$work/after-purge")"
if dpkg-query -W systime >/dev/null 2>&1; then fail "systime is still known to dpkg: $(dpkg -s systime | head -n2)"; fi
echo "installed with apt-get --no-install-recommends, run, and purged"
echo "PASS: package"
