# Sourced by the project's scripts: installs the Debian packages that are missing.
#
# What builds the program, and its tests, has one list: the Build-Depends of
# debian/control, which apt-get build-dep installs with build-essential. The lists below
# name only what comes besides: what the program needs to run, and the tools of the tests,
# the benchmarks, the package test, fuzzing and the format check.

# The build profiles of debian/control that install_missing builds for: nocheck, without
# what only the tests need, unless the script runs the tests and empties it.
BUILD_PROFILES=nocheck

# as_root COMMAND...: runs the command as root: directly when this is root, else through
# sudo; without sudo, says how to go on and ends the script.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "scripts/$(basename "$0"): packages are missing, and installing them needs root:" \
            "run this as root, or install sudo (as root: apt-get install sudo) and add" \
            "yourself to the group sudo" >&2
        exit 1
    fi
}

# alternative_with VERSION_OF DEPENDENCY: prints the first package of the dependency's
# alternatives, as debian/control writes them ("a (>= 1) | b"), whose version, as the
# function VERSION_OF prints it, satisfies it; returns 1 when none does.
alternative_with() {
    local alternatives alternative name relation version have
    IFS='|' read -ra alternatives <<<"$2"
    for alternative in "${alternatives[@]}"; do
        read -r name relation version <<<"${alternative//[()]/ }"
        have=$("$1" "$name") || continue
        [ -z "$relation" ] || dpkg --compare-versions "$have" "$relation" "$version" || continue
        echo "$name"
        return 0
    done
    return 1
}
# The version of a package that is installed, and that of the archive's (after apt-get
# update); each fails where there is none.
installed_version() {
    local status
    status=$(dpkg-query -W -f='${Status} ${Version}' "$1" 2>/dev/null) || return 1
    [[ $status == 'install ok installed '* ]] && echo "${status##* }"
}
candidate_version() {
    local candidate
    candidate=$(apt-cache policy "$1" 2>/dev/null | sed -n 's/^ *Candidate: //p')
    [ -n "$candidate" ] && [ "$candidate" != '(none)' ] && echo "$candidate"
}

# install_missing DEPENDENCY...: installs debian/control's Build-Depends (for
# BUILD_PROFILES) unless dpkg-checkbuilddeps finds them all, and those of the given
# packages that are not installed. Run from the top of the source tree.
install_missing() {
    local missing=() dependency packages=() package build_depends=yes profiles=()
    [ -z "$BUILD_PROFILES" ] || profiles=(-P "$BUILD_PROFILES")
    if command -v dpkg-checkbuilddeps >/dev/null 2>&1 && dpkg-checkbuilddeps "${profiles[@]}" 2>/dev/null; then
        build_depends=
    fi
    for dependency in "$@"; do
        alternative_with installed_version "$dependency" >/dev/null || missing+=("$dependency")
    done
    [ -z "$build_depends" ] && [ ${#missing[@]} -eq 0 ] && return 0
    as_root apt-get update -qq
    if [ -n "$build_depends" ]; then
        echo "Installing the build dependencies of debian/control${BUILD_PROFILES:+ (profile $BUILD_PROFILES)}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq --no-install-recommends \
            "${profiles[@]}" ./
    fi
    [ ${#missing[@]} -eq 0 ] && return 0
    # Of alternatives, the package that this release of Debian has; else the first, for
    # apt-get to say why it has none.
    for dependency in "${missing[@]}"; do
        package=$(alternative_with candidate_version "$dependency") || package=${dependency%% *}
        packages+=("$package")
    done
    echo "Installing: ${packages[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${packages[@]}"
}

# The packages that running the program needs besides what builds it.
# Liberation Sans draws the window where the Macedonian font is missing (the package's
# name changed in Debian 13); qt6-wayland lets it run natively on Wayland desktops, where
# libcanberra (the library and its PulseAudio driver) plays the bell sound of the
# freedesktop sound theme.
BUILD_PACKAGES=(qt6-qpa-plugins fonts-dejavu-core 'fonts-liberation (>= 1:2.1.5) | fonts-liberation2'
                fontconfig qt6-wayland
                libcanberra0 libcanberra-pulse sound-theme-freedesktop)

# The packages that the tests need besides debian/control's Build-Depends (which bring
# GoogleTest, Debian's python3 with fontTools to make a font named "MAC C Swiss", the
# fonts, the tools that set and read ACLs and extended attributes, and strace, which
# kills saves at each of their system calls): a real X server with a window manager,
# driven by xdotool, with keyboard layouts to switch to (setxkbmap), the accessibility
# bus with an AT-SPI client, the screen reader Orca speaking through speech-dispatcher
# (and pgrep, with which it looks for another Orca), a Wayland compositor, a sound
# server (PulseAudio) to hear the bell's sound, and Wine with mingw-w64 to run the Win32
# profile functions as a reference, fakeroot, under which the tests of other users'
# files must skip, chattr for inode flags, exfat (mkfs.exfat, and FUSE's driver where
# the kernel has none) for a file system that ignores case, and the window managers of
# the common desktops with what each needs to start and to bind Alt+Tab (marco's
# settings schemas, xfwm4's settings daemon, kwin's global shortcuts).
TEST_PACKAGES=(xvfb openbox xdotool wmctrl x11-utils xclip x11-xkb-utils
               dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0 orca procps speech-dispatcher
               speech-dispatcher-audio-plugins weston
               pulseaudio pulseaudio-utils wine64 gcc-mingw-w64-x86-64 fakeroot
               e2fsprogs exfatprogs exfat-fuse
               mutter kwin-x11 libkf5globalaccel-bin metacity marco mate-settings-daemon-common
               xfwm4 xfconf icewm twm fluxbox)

# The packages that the benchmarks need besides (SYSTIME_BENCHMARKS): the X extensions
# that watch a window's first paint and press its button, and the session bus that the
# start-up benchmark runs on.
BENCH_PACKAGES=(libxcb-damage0-dev libxcb-xtest0-dev dbus)

# The packages that fuzzing needs (SYSTIME_FUZZ): clang with its libFuzzer runtime.
FUZZ_PACKAGES=(clang libclang-rt-dev)

# The packages that the package test needs besides the test packages: the validators,
# lintian and hardening-check (devscripts), a clock to shift for the second build
# (faketime), the DEP-5 parser of python3-debian, mandoc's lint, autopkgtest, xauth for
# its xvfb-run, xz for the upstream tarball, and git, which lists the tree's files.
PACKAGE_PACKAGES=(devscripts desktop-file-utils appstream groff-base mandoc file lintian
                  faketime python3-debian autopkgtest xauth xz-utils git)

# The package that checks the code's format.
FORMAT_PACKAGES=(clang-format)
