# Sourced by the scripts and tests that show windows: a private X server, nothing of the
# user's desktop.

. "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

# start_private_display DIR [window-manager]: starts Xvfb on a free display (its number
# kept in DIR) and exports DISPLAY; with "window-manager", openbox on it too. Their pids
# are added to PRIVATE_DISPLAY_PIDS, for stop_private_display. Returns 1, with what the
# server or the window manager said on standard error, when one did not start within 30
# seconds (a machine busy with tests can be slow). The screen is PRIVATE_SCREEN_SIZE
# pixels, 1024x768 unless it is set.
start_private_display() {
    local dir=$1 tries
    exec 3>"$dir/display"
    # -noreset: an X server resets when its last client leaves, and closes the connections
    # that are still being opened; the window manager, starting while the wait for it
    # below connects and leaves, would then fail to open the display.
    Xvfb -displayfd 3 -noreset -screen 0 "${PRIVATE_SCREEN_SIZE:-1024x768}x24" -nolisten tcp \
        >"$dir/xvfb.log" 2>&1 &
    PRIVATE_DISPLAY_PIDS+=($!)
    exec 3>&-
    for ((tries = 300; tries > 0; tries--)); do
        [ -s "$dir/display" ] && break
        sleep 0.1
    done
    if [ ! -s "$dir/display" ]; then
        echo "Xvfb did not start: $(tail -n 5 "$dir/xvfb.log")" >&2
        return 1
    fi
    export DISPLAY=":$(head -n1 "$dir/display")"
    [ "${2:-}" = window-manager ] || return 0
    openbox --sm-disable --config-file /dev/null >"$dir/openbox.log" 2>&1 &
    PRIVATE_DISPLAY_PIDS+=($!)
    for ((tries = 300; tries > 0; tries--)); do
        wmctrl -m >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "openbox did not start on $DISPLAY: $(tail -n 5 "$dir/openbox.log")" >&2
    return 1
}

# stop_private_display: ends what start_private_display started and waits for it.
stop_private_display() {
    stop_processes "${PRIVATE_DISPLAY_PIDS[@]}"
    PRIVATE_DISPLAY_PIDS=()
}
