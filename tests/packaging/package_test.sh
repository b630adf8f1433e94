#!/usr/bin/env bash
# Builds the Debian package from the source package in debian/, as a sponsor would check
# it: dpkg-buildpackage in a copy of the tree, the source package from the upstream
# tarball that scripts/orig-tarball makes, lintian on both, hardening-check on the
# program, a second build in another path, with another umask, at another time and
# without the tests that must give the same bytes, the package's contents checked with
# the real validators,
# and the project's own Release build checked for the same hardening. As root in CI, where
# no systime is installed, it also installs the package with apt-get as a minimal system
# does (no recommended packages), runs the installed program in a private X server, runs
# the package's autopkgtest against it, and purges the package again.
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
builds=()
cleanup() {
    local pid
    for pid in "${builds[@]}"; do kill -- "-$pid" 2>/dev/null || true; done
    for pid in "${builds[@]}"; do wait "$pid" 2>/dev/null || true; done
    stop_started
    stop_private_display
    if [ -n "$installed_by_us" ]; then
        DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq systime >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
started=$(date +%s)
jobs=$(nproc)

# copy_tree DIR: the files of the source tree that git knows or would add (so uncommitted
# changes too), copied into DIR as a fresh checkout has them: modes from the umask, times
# of now.
copy_tree() {
    local files=() file
    while IFS= read -r -d '' file; do
        [ -e "$source_dir/$file" ] || [ -L "$source_dir/$file" ] && files+=("$file")
    done < <(git -C "$source_dir" ls-files -z --cached --others --exclude-standard)
    mkdir -p "$1"
    printf '%s\0' "${files[@]}" | tar -C "$source_dir" --null --verbatim-files-from -T - -cf - |
        tar -C "$1" -xf - --no-same-permissions --no-same-owner --touch
}

# Two builds at the same time, the second in a deeper path of another name, with the umask
# 0002, the clock 400 days ahead, and under the option nocheck alone, which must leave the
# tests unbuilt, as they change nothing that is shipped. The project's Release build goes
# beside them. All three yield the processor to the tests that run beside this one, some
# of which are timed.
first=$work/first/systime-1.0.0
second=$work/second/a/longer/path/systime
(umask 0022 && copy_tree "$first")
(umask 0002 && copy_tree "$second")
set -m
(cd "$first" && umask 0022 && DEB_BUILD_OPTIONS="parallel=$jobs" nice dpkg-buildpackage -us -uc -b) \
    >"$work/first.log" 2>&1 &
builds+=($!)
(cd "$second" && umask 0002 && DEB_BUILD_OPTIONS="nocheck parallel=$jobs" \
    nice faketime '+400 days' dpkg-buildpackage -us -uc -b) >"$work/second.log" 2>&1 &
builds+=($!)
(cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
    nice cmake --build "$build" -j"$jobs") >"$work/release.log" 2>&1 &
builds+=($!)
set +m
for log in first second release; do
    wait "${builds[0]}" || { tail -n 60 "$work/$log.log"; fail "the $log build failed"; }
    builds=("${builds[@]:1}")
done
grep -q '^100% tests passed' "$work/first.log" || { tail -n 60 "$work/first.log"; fail "no test ran at build time"; }
grep -F 'Skipped at build time:' "$work/first.log"
sed -n 's/^\(100% tests passed.*\)/at build time: \1/p' "$work/first.log"
if grep -E 'Built target (store|gui)_tests' "$work/second.log"; then fail "the nocheck build built the tests"; fi
grep -q 'Built target systime$' "$work/second.log" || fail "the nocheck build did not build the program"

# The source package, as a source upload is built from a clean clone: the upstream tarball
# from a commit, made twice to the same bytes, then dpkg-buildpackage -S.
source_tree=$work/source/systime-1.0.0
(umask 0022 && copy_tree "$source_tree")
git_in_copy() {
    GIT_AUTHOR_DATE=2026-12-21T00:00:00Z GIT_COMMITTER_DATE=2026-12-21T00:00:00Z git -C "$source_tree" -c user.name=systime \
        -c user.email=maintainers@systime.invalid "$@"
}
{ git_in_copy init -q && git_in_copy add -A && git_in_copy commit -q -m release; } ||
    fail "cannot commit the copy of the tree"
orig=$work/source/systime_1.0.0.orig.tar.xz
"$source_tree/scripts/orig-tarball" HEAD "$work/source" >/dev/null || fail "scripts/orig-tarball failed"
sum=$(sha256sum <"$orig")
"$source_tree/scripts/orig-tarball" HEAD "$work/source" >/dev/null || fail "scripts/orig-tarball failed again"
[ "$(sha256sum <"$orig")" = "$sum" ] || fail "two upstream tarballs of one commit differ"
if tar -tJf "$orig" | grep -v '^systime-1\.0\.0/'; then fail "the upstream tarball has files outside systime-1.0.0/"; fi
if tar -tJf "$orig" | grep '^systime-1\.0\.0/debian/'; then fail "the upstream tarball holds debian/"; fi
rm -rf "$source_tree/.git"
(cd "$source_tree" && dpkg-buildpackage -us -uc -S) >"$work/source.log" 2>&1 ||
    { tail -n 40 "$work/source.log"; fail "dpkg-buildpackage -S failed"; }
echo "source package: $(cd "$work/source" && ls systime_1.0.0-1.dsc systime_1.0.0-1.debian.tar.xz)"

# The same bytes from both builds.
debs=(systime_1.0.0-1_amd64.deb systime-dbgsym_1.0.0-1_amd64.deb)
for deb in "${debs[@]}"; do
    sums=$(cd "$work" && sha256sum "first/$deb" "second/a/longer/path/$deb")
    echo "$sums"
    if [ "$(awk '{ print $1 }' <<<"$sums" | uniq | wc -l)" -ne 1 ]; then
        diff <(dpkg-deb -c "$work/first/$deb") <(dpkg-deb -c "$work/second/a/longer/path/$deb") || true
        fail "two builds of $deb differ"
    fi
done
deb=$work/first/${debs[0]}

# lintian at its most demanding on the binary and the source package: no tag but those
# that lintian_check.sh allows, each with its reason.
"$source_dir/tests/packaging/lintian_check.sh" "$work/first/systime_1.0.0-1_amd64.changes" \
    "$work/source/systime_1.0.0-1.dsc" || fail "lintian has remarks on the package"

# The package's contents, unpacked.
root=$work/root
dpkg-deb -x "$deb" "$root"
doc=usr/share/doc/systime
icon_sizes=(16 32 48 64 128 256)
installed=(
    usr/bin/systime
    usr/share/applications/org.systime.systime.desktop
    usr/share/metainfo/org.systime.systime.metainfo.xml
    usr/share/man/man1/systime.1.gz
    $doc/copyright
    $doc/changelog.gz
    $doc/changelog.Debian.gz
    usr/share/icons/hicolor/scalable/apps/org.systime.systime.svg
)
for size in "${icon_sizes[@]}"; do installed+=("usr/share/icons/hicolor/${size}x$size/apps/org.systime.systime.png"); done
for file in "${installed[@]}"; do
    [ -f "$root/$file" ] || fail "not in the package: $file"
done
for size in "${icon_sizes[@]}"; do
    png=$root/usr/share/icons/hicolor/${size}x$size/apps/org.systime.systime.png
    holds "$(file -b "$png")" "PNG image data, $size x $size," || fail "the ${size} px icon is $(file -b "$png")"
done

# Debian's hardening, in the package and in the project's own Release build: PIE, stack
# protector, RELRO and BIND_NOW as hardening-check sees them, and fortify in the compiler's
# flags, as the program has no call that it would change. Control-flow protection is not
# among Debian's flags here; branch protection is a feature of AArch64 alone, which the
# hardening-check of Debian 13 and later asks of every architecture.
not_asked=(--nofortify --nocfprotection)
if [ "$(dpkg --print-architecture)" != arm64 ] && grep -q nobranchprotection "$(command -v hardening-check)"; then
    not_asked+=(--nobranchprotection)
fi
for binary in "$root/usr/bin/systime" "$build/src/systime"; do
    hardening-check "${not_asked[@]}" "$binary" || fail "$binary lacks hardening"
done
grep -q -- '-D_FORTIFY_SOURCE=2 .*src/profile/profile.cpp' "$work/first.log" ||
    fail "the package build does not fortify"
grep -q -- '-D_FORTIFY_SOURCE=2' "$build/src/CMakeFiles/systime_profile.dir/flags.make" ||
    fail "the Release build does not fortify"

# The menu entry: valid, a single window, with startup notification. The validator of
# Debian 12 knows the format's version 1.4, which has no SingleMainWindow yet; that one
# message is no fault.
desktop=$root/usr/share/applications/org.systime.systime.desktop
desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 || true
if grep -v 'contains key "SingleMainWindow" in group "Desktop Entry", but keys extending the format should start with "X-"' \
    "$work/desktop.log" | grep -q .; then
    cat "$work/desktop.log"
    fail "the desktop entry does not validate"
fi
for line in 'Name[mk]=Корекција на системското време' StartupNotify=true SingleMainWindow=true; do
    grep -qxF "$line" "$desktop" || fail "the desktop entry has no $line"
done
metainfo=$root/usr/share/metainfo/org.systime.systime.metainfo.xml
status=0
appstreamcli validate --pedantic --no-net "$metainfo" >"$work/as.log" 2>&1 || status=$?
# Even an info or a pedantic remark counts, but one that the validator's version makes: before
# AppStream 1.0 (Debian 12's) it does not know the element developer yet; from 1.0 on it
# warns that no homepage is named, and there is none to name.
all_remarks=$(grep '^[EWIP]: ' "$work/as.log" || true)
if dpkg --compare-versions "$(dpkg-query -W -f='${Version}' appstream)" lt 1.0; then
    remarks=$(grep -v '^I: org\.systime\.systime:[0-9]*: unknown-tag developer$' <<<"$all_remarks" || true)
else
    remarks=$(grep -v '^W: org\.systime\.systime:~: url-homepage-missing$' <<<"$all_remarks" || true)
fi
if [ -n "$remarks" ] || { [ $status -ne 0 ] && [ -z "$all_remarks" ]; }; then
    cat "$work/as.log"
    fail "the AppStream metadata does not validate"
fi
grep -q '^  <developer id="org.systime">$' "$metainfo" || fail "the metadata names no developer"
grep -q '<name xml:lang="mk">Корекција на системското време</name>' "$metainfo" ||
    fail "the metadata has no Macedonian name"
grep -q '^  <project_license>MIT</project_license>$' "$metainfo" || fail "the metadata declares no MIT licence"

# The manual page: no remark from groff or mandoc, even of style, and its paths never
# broken by hyphenation at any width.
man=$work/systime.1
zcat "$root/usr/share/man/man1/systime.1.gz" >"$man"
[ -z "$(groff -man -ww -z "$man" 2>&1)" ] || fail "the man page has warnings: $(groff -man -ww -z "$man" 2>&1)"
mandoc -Tlint -W style "$man" || fail "mandoc has remarks on the man page"
grep -q '^\.SH SEE ALSO$' "$man" || fail "the man page has no SEE ALSO"
for width in 40 50 60 65 70 75 80; do
    text=$(groff -man -Tutf8 -rLL=${width}n -P -cbou "$man" 2>/dev/null)
    for path in '~/.config/SysTime.ini' '$XDG_CONFIG_HOME/SysTime.ini'; do
        holds "$text" "$path" || fail "at $width columns the man page breaks $path"
    done
done

# The licence: MIT in LICENSE, and the same text in the machine-readable copyright file,
# which has a paragraph for each licence: the metadata is CC0-1.0, as it declares.
license=$source_dir/LICENSE
copyright=$root/$doc/copyright
[ "$(head -n3 "$license")" = "$(printf 'MIT License\n\nCopyright (c) 2026 The systime developers')" ] ||
    fail "LICENSE does not start with the MIT licence and its copyright line"
cmp -s "$copyright" "$source_dir/debian/copyright" || fail "the package's copyright file is not debian/copyright"
/usr/bin/python3 - "$copyright" <<'EOF' || fail "the copyright file is not strict DEP-5 with a paragraph per licence"
import sys
from debian.copyright import Copyright
with open(sys.argv[1]) as f:
    copyright = Copyright(f, strict=True)
texts = {p.license.synopsis: p.license.text for p in copyright.all_license_paragraphs()}
expected = {"*": "Expat", "data/org.systime.systime.metainfo.xml": "CC0-1.0"}
for name, licence in expected.items():
    paragraph = copyright.find_files_paragraph(name)
    assert paragraph.license.synopsis == licence, (name, paragraph.license.synopsis)
    assert paragraph.copyright == "2026 The systime developers", paragraph.copyright
    assert texts.get(licence), f"no text for {licence}"
EOF
grep -q '^  <metadata_license>CC0-1.0</metadata_license>$' "$metainfo" || fail "the metadata is not CC0-1.0"
# The stand-alone licence paragraph, unfolded (one blank of indent, "." for an empty line),
# is LICENSE from its permission notice on.
awk -v RS= '{ n = split($0, line, "\n"); if (line[1] == "License: Expat") for (i = 2; i <= n; i++) print line[i] }' \
    "$copyright" | sed 's/^ //; s/^\.$//' >"$work/licence"
sed -n '/^Permission is hereby granted/,$p' "$license" | cmp -s - "$work/licence" ||
    { diff <(sed -n '/^Permission is hereby granted/,$p' "$license") "$work/licence" || true
      fail "the licence in the copyright file is not the one of LICENSE"; }

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
# libqt6gui6 holds the X11 platform plugin and the compose input context.
for library in libqt6widgets6 libqt6gui6 libqt6core6 libxcb1 libstdc++6 libc6; do
    grep -q "$library" <<<"$depends" || fail "the package does not depend on $library: $depends"
done
if grep -q 'libqt6svg6' <<<"$depends"; then fail "the program should not need QtSvg at run time"; fi
# libcanberra is loaded at the first beep on Wayland, not linked.
if grep -q 'libcanberra' <<<"$depends"; then fail "the program should not link libcanberra: $depends"; fi
[ "$(field Recommends)" = 'fonts-liberation (>= 1:2.1.5) | fonts-liberation2, qt6-wayland, libcanberra0, libcanberra-pulse' ] ||
    fail "Recommends: $(field Recommends)"
[ "$(field Maintainer)" = 'The systime developers <maintainers@systime.invalid>' ] ||
    fail "Maintainer: $(field Maintainer)"
[ "$(field Section)" = utils ] && [ "$(field Priority)" = optional ] ||
    fail "Section $(field Section), Priority $(field Priority)"
[ -z "$(field Homepage)" ] || fail "a Homepage that does not exist: $(field Homepage)"
# The Debian changelog's latest entry is this version, by the package's maintainer; the
# upstream changelog is NEWS, whose latest release is the upstream version, as in the
# metadata.
zcat "$root/$doc/changelog.Debian.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$(field Version)" ] ||
    fail "the changelog's latest version is not the package's $(field Version)"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Maintainer)" = "$(field Maintainer)" ] ||
    fail "the changelog is signed by another maintainer"
upstream_version=$(field Version)
upstream_version=${upstream_version%-*}
zcat "$root/$doc/changelog.gz" | cmp -s - "$source_dir/NEWS" || fail "the upstream changelog is not NEWS"
[ "$(head -n1 "$source_dir/NEWS")" = "systime $upstream_version ($(sed -n 's/.*<release version="'"$upstream_version"'" date="\([^"]*\)".*/\1/p' "$metainfo"))" ] ||
    fail "NEWS and the metadata do not start with the same release $upstream_version: $(head -n1 "$source_dir/NEWS")"

# Installed by apt-get as a minimal system installs it: as root in CI, and only where no
# systime is installed.
if [ "$(id -u)" -ne 0 ] || dpkg -s systime >/dev/null 2>&1 || [ -z "${CI:-}" ]; then
    echo "PASS: package in $(($(date +%s) - started)) s (not installed: that needs root, CI set and no systime installed)"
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
for recommended in fonts-liberation fonts-liberation2 qt6-wayland libcanberra0 libcanberra-pulse; do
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
stop_started
stop_private_display

# The package's own test of the installed program, as the archive runs it.
autopkgtest --output-dir "$work/autopkgtest" "$first" "$deb" -- null >"$work/autopkgtest.log" 2>&1 ||
    { cat "$work/autopkgtest.log"; fail "the autopkgtest failed"; }
grep -E '^year-entry +PASS' "$work/autopkgtest/summary" || { cat "$work/autopkgtest.log"; fail "year-entry did not pass"; }

DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq systime >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; fail "apt-get cannot remove the package"; }
installed_by_us=
for file in "${installed[@]}"; do [ ! -e "/$file" ] || fail "removing left /$file"; done
[ ! -e "/$doc" ] || fail "removing left /$doc"
# Every package that was installed before still is, as it was; systime is gone for good.
packages >"$work/after-purge"
[ -z "$(comm -23 "$work/before" "$work/after-purge")" ] ||
    fail "the install changed packages that were there: $(comm -23 "$work/before" "$work/after-purge")"
[ -z "$(comm -13 "$work/before" "$work/after-purge")" ] ||
    fail "the install left packages behind: $(comm -13 "$work/before" "$work/after-purge")"
if dpkg-query -W systime >/dev/null 2>&1; then fail "systime is still known to dpkg: $(dpkg -s systime | head -n2)"; fi
echo "installed with apt-get --no-install-recommends, run, tested with autopkgtest, and purged"
echo "PASS: package in $(($(date +%s) - started)) s"
