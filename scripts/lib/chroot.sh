# Sourced by scripts/check-debian: clean Debian roots made with mmdebstrap from the
# archive that this machine's apt uses, and commands run in them.

# debian_mirror [ROOT]: the address of the Debian archive from which the apt of this
# machine (or of the system in ROOT) takes its own release, in one-line and deb822
# sources alike; fails when there is none.
debian_mirror() {
    local root=${1:-} codename files=() file
    codename=$(. "$root/etc/os-release" && echo "${VERSION_CODENAME:-}")
    for file in "$root/etc/apt/sources.list" "$root"/etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] && files+=("$file")
    done
    if [ ${#files[@]} -gt 0 ]; then
        awk -v codename="$codename" '
            $1 == "deb" {
                i = 2
                if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                if ($(i + 1) == codename) { print $i; found = 1; exit }
            }
            END { exit !found }' "${files[@]}" && return 0
    fi
    files=()
    for file in "$root"/etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] && files+=("$file")
    done
    if [ ${#files[@]} -gt 0 ]; then
        awk -v codename="$codename" '
            BEGIN { RS = ""; FS = "\n" }
            {
                uris = ""; suites = ""; types = ""
                for (j = 1; j <= NF; j++) {
                    line = $j
                    if (sub(/^URIs:[ \t]*/, "", line)) uris = line
                    else if (sub(/^Suites:[ \t]*/, "", line)) suites = " " line " "
                    else if (sub(/^Types:[ \t]*/, "", line)) types = " " line " "
                }
                if (types ~ / deb / && index(suites, " " codename " ")) {
                    split(uris, uri, /[ \t]+/); print uri[1]; found = 1; exit
                }
            }
            END { exit !found }' "${files[@]}" && return 0
    fi
    echo "no Debian archive for $codename found in $root/etc/apt/sources.list(.d)" >&2
    return 1
}

# host_apt_options: mmdebstrap options that make the roots' apt check the archive's
# dates as this machine's apt does (a mirror of a fixed day has an expired unstable).
host_apt_options() {
    local option value
    for option in Acquire::Check-Valid-Until Acquire::Check-Date; do
        value=$(apt-config dump "$option" | sed -n "s/^$option \"\(.*\)\";$/\1/p")
        [ -n "$value" ] && echo "--aptopt=$option \"$value\""
    done
    return 0
}

# make_root_tarball TARBALL SUITE MIRROR MMDEBSTRAP_OPTION...: makes the tarball of a root
# once, the next runs take it as it is; one maker at a time.
make_root_tarball() {
    local tarball=$1 suite=$2 mirror=$3
    shift 3
    mkdir -p "$(dirname "$tarball")"
    (
        flock 9
        [ -s "$tarball" ] && exit 0
        echo "Making $tarball"
        mmdebstrap --quiet --format=tar "$@" "$suite" "$tarball.part" "$mirror"
        mv "$tarball.part" "$tarball"
    ) 9>"$tarball.lock"
}

# unpack_root TARBALL DIR: a fresh root in DIR from the tarball.
unpack_root() {
    mkdir -p "$2"
    tar -C "$2" -xpf "$1"
    cp /etc/resolv.conf "$2/etc/resolv.conf"
}

# remove_root DIR: removes a root that run_in_root has left (its mounts end with it).
remove_root() {
    [ -d "$1" ] && rm -rf --one-file-system "$1"
    return 0
}

# run_in_root DIR COMMAND: runs the shell command as root in the root DIR, in its own PID
# and mount namespaces, with /proc, /sys, /dev, a fresh /dev/pts, /dev/shm and a tmpfs
# /tmp mounted; all of them, and every process in the root, end with the command or when
# it is ended. APT_ARCHIVES, when set, is a directory of this machine bound at the root's
# /var/cache/apt/archives, so that a package is downloaded once.
run_in_root() {
    local root=$1 command=$2
    unshare --mount --pid --fork --kill-child --mount-proc="$root/proc" --propagation private \
        env ROOT="$root" ARCHIVES="${APT_ARCHIVES:-}" COMMAND="$command" bash -euc '
            mount --rbind /sys "$ROOT/sys"
            mount --bind /dev "$ROOT/dev"
            mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$ROOT/dev/pts"
            mount --bind "$ROOT/dev/pts/ptmx" "$ROOT/dev/ptmx"
            mount -t tmpfs -o mode=1777 tmpfs "$ROOT/dev/shm"
            mount -t tmpfs -o mode=1777 tmpfs "$ROOT/tmp"
            if [ -n "$ARCHIVES" ]; then
                mkdir -p "$ARCHIVES/partial"
                mount --bind "$ARCHIVES" "$ROOT/var/cache/apt/archives"
            fi
            exec chroot "$ROOT" /usr/bin/env -i HOME=/root TERM="${TERM:-dumb}" LANG=C.UTF-8 \
                PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
                DEBIAN_FRONTEND=noninteractive bash -euc "$COMMAND"'
}
