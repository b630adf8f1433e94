# Sourced by the project's scripts: installs the Debian packages that are missing.

# install_missing PACKAGE...: apt-get installs those of the packages not yet installed.
install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The packages that building the program needs.
BUILD_PACKAGES=(cmake make g++ pkg-config)

# The packages that the tests need besides.
TEST_PACKAGES=(googletest libgtest-dev)
