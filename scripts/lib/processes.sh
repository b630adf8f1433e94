# Sourced by the scripts and tests that start processes in the background.

# stop_processes [-SIGNAL] PID...: ends those of the processes that still run as children
# of this shell, with SIGTERM or the signal given, and waits for them. One that has ended
# is not signalled: the system may since have given its number to another process,
# another test's X server for one.
stop_processes() {
    local pid stat signal=TERM
    if [[ ${1:-} == -* ]]; then
        signal=${1#-}
        shift
    fi
    for pid in "$@"; do
        # The parent's pid is the field after the state, which follows the command's name
        # in parentheses (a name that may hold blanks).
        read -r stat 2>/dev/null <"/proc/$pid/stat" || continue
        stat=${stat##*) }
        stat=${stat#* }
        if [ "${stat%% *}" = "$BASHPID" ]; then kill -s "$signal" "$pid" 2>/dev/null || true; fi
    done
    for pid in "$@"; do wait "$pid" 2>/dev/null || true; done
}
