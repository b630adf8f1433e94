# Sourced by the project's scripts: installs the Debian packages that are missing.

# install_missing PACKAGE...: apt-get installs those of the packages not yet installed.
install_missing() {
    local missing=() package status
    for package in "$@"; do
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) || true
        [ "$status" = 'install ok installed' ] || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The packages that building and running the program need.
# Liberation Sans draws the window where the Macedonian font is missing; qt6-wayland
# lets it run natively on Wayland desktops, where libcanberra (its header to build, the
# library and its PulseAudio driver to run) plays the bell sound of the freedesktop
# sound theme.
BUILD_PACKAGES=(cmake make g++ pkg-config qt6-base-dev qt6-svg-dev qt6-qpa-plugins libxcb1-dev
                fonts-dejavu-core fonts-liberation2 fontconfig qt6-wayland
                libcanberra-dev libcanberra0 libcanberra-pulse sound-theme-freedesktop)

# The packages that the tests need besides: GoogleTest, Debian's python3 with fontTools
# (to make a font named "MAC C Swiss"), a real X server with a window manager, driven by
# xdotool, with keyboard layouts to switch to (setxkbmap) and the XKB extension's bell
# reports, the accessibility bus with an AT-SPI client, the screen reader Orca speaking
# through speech-dispatcher (and pgrep, with which it looks for another Orca), a Wayland
# compositor, a sound server (PulseAudio) to hear the bell's sound, Wine with mingw-w64
# to run the Win32 profile functions as a reference, and the tools that set and read
# ACLs and extended attributes.
TEST_PACKAGES=(googletest libgtest-dev python3 python3-fonttools
               xvfb openbox xdotool wmctrl x11-utils xclip x11-xkb-utils libxcb-xkb-dev
               dbus at-spi2-core python3-pyatspi gir1.2-atspi-2.0 orca procps speech-dispatcher
               speech-dispatcher-audio-plugins weston
               pulseaudio pulseaudio-utils wine64 gcc-mingw-w64-x86-64 acl attr strace)

# The packages that the benchmarks need besides (SYSTIME_BENCHMARKS): Google Benchmark,
# the X extensions that watch a window's first paint and press its button, and the
# session bus that the start-up benchmark runs on.
BENCH_PACKAGES=(libbenchmark-dev libxcb-damage0-dev libxcb-xtest0-dev dbus)

# The packages that fuzzing needs (SYSTIME_FUZZ): clang with its libFuzzer runtime.
FUZZ_PACKAGES=(clang libclang-rt-dev)

# The packages that the package test needs besides the test packages: what builds the
# source package (debhelper, with dpkg-dev), the validators, lintian and hardening-check
# (devscripts), a clock to shift for the second build (faketime), the DEP-5 parser of
# python3-debian, mandoc's lint, autopkgtest, and xauth for its xvfb-run.
PACKAGE_PACKAGES=(debhelper dpkg-dev devscripts desktop-file-utils appstream groff-base mandoc file lintian
                  faketime python3-debian autopkgtest xauth)

# The package that checks the code's format.
FORMAT_PACKAGES=(clang-format)
