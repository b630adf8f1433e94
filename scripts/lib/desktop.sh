# Sourced by the scripts and tests that show windows: a private X server, nothing of the
# user's desktop.

. "$(dirname "${BASH_SOURCE[0]}")/processes.sh"

# ready PID CONDITION [SECONDS]: waits until the condition, a command given as one string,
# holds: at most 30 seconds or those given, and only while the process PID runs; returns 1
# when it never held.
ready() {
    local tries
    for ((tries = ${3:-30} * 10; tries > 0; tries--)); do
        eval "$2" >/dev/null 2>&1 && return 0
        kill -0 "$1" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# start_private_display DIR [window-manager]: starts Xvfb on a free display (its number
# kept in DIR) and exports DISPLAY; with "window-manager", openbox on it too. Their pids
# are added to PRIVATE_DISPLAY_PIDS, for stop_private_display. Returns 1, with what the
# server or the window manager said on standard error, when the server did not start
# within 30 seconds (a machine busy with tests can be slow) or openbox did not come to
# manage windows (manages_windows). The screen is PRIVATE_SCREEN_SIZE pixels, 1024x768
# unless it is set.
start_private_display() {
    local dir=$1
    exec 3>"$dir/display"
    # -noreset: an X server resets when its last client leaves, and closes the connections
    # that are still being opened; the window manager, starting while the wait for it
    # below connects and leaves, would then fail to open the display.
    Xvfb -displayfd 3 -noreset -screen 0 "${PRIVATE_SCREEN_SIZE:-1024x768}x24" -nolisten tcp \
        >"$dir/xvfb.log" 2>&1 &
    PRIVATE_DISPLAY_PIDS+=($!)
    exec 3>&-
    ready $! '[ -s "$dir/display" ]' || {
        echo "Xvfb did not start: $(tail -n 5 "$dir/xvfb.log")" >&2
        return 1
    }
    export DISPLAY=":$(head -n1 "$dir/display")"
    [ "${2:-}" = window-manager ] || return 0
    openbox --sm-disable --config-file /dev/null >"$dir/openbox.log" 2>&1 &
    PRIVATE_DISPLAY_PIDS+=($!)
    manages_windows $! && return 0
    echo "openbox did not start on $DISPLAY: $(tail -n 5 "$dir/openbox.log")" >&2
    return 1
}

# manages_windows PID: waits until the window manager PID names itself on the root window
# (wmctrl finds it) and maps the windows shown to it. Named, one may still be starting:
# openbox, reading its menus then, lets a request to map that comes meanwhile go by, and
# that window stays unmapped. So a window of its own is shown until one is mapped: five
# seconds each once it exists, six at most. Returns 1 when it never did both.
manages_windows() {
    local pid=$1 probe attempt
    ready "$pid" 'wmctrl -m' || return 1
    for attempt in 1 2 3 4 5 6; do
        xmessage -name "systime-probe$attempt" probe >/dev/null 2>&1 &
        probe=$!
        if ready "$probe" "xdotool search --classname '^systime-probe$attempt\$'" &&
            ready "$pid" "xdotool search --onlyvisible --classname '^systime-probe$attempt\$'" 5; then
            stop_processes "$probe"
            return 0
        fi
        stop_processes "$probe"
        kill -0 "$pid" 2>/dev/null || return 1
    done
    return 1
}

PRIVATE_DISPLAY_PIDS=()
PRIVATE_WINDOW_MANAGER_PIDS=()

# The window managers of the common desktops, each "NAME COMMAND | WHAT IT DOES": by
# default it binds Alt+Tab ("alt-tab"), honours the frame hints that take the minimise
# and maximise buttons away ("motif"), and reports the active window and the frame
# ("ewmh"). Some keep their settings on the session bus.
WINDOW_MANAGERS=(
    "mutter   mutter --x11 --replace --sm-disable | alt-tab motif ewmh"
    "kwin_x11 kwin_x11 --replace                  | alt-tab ewmh"
    "metacity metacity --replace                  | alt-tab motif ewmh"
    "marco    marco --replace                     | alt-tab motif ewmh"
    "xfwm4    xfwm4 --replace --compositor=off    | alt-tab motif ewmh"
    "openbox  openbox --sm-disable                | alt-tab ewmh"
    "icewm    icewm                               | alt-tab motif ewmh"
    "fluxbox  fluxbox                             | alt-tab ewmh"
    "twm      twm                                 |"
)

# window_manager_entry NAME: sets WINDOW_MANAGER_COMMAND and WINDOW_MANAGER_DOES (its
# words with a blank either side) from the table; returns 1 for a name not in it.
window_manager_entry() {
    local entry name command
    for entry in "${WINDOW_MANAGERS[@]}"; do
        read -r name command <<<"${entry%%|*}"
        [ "$name" = "$1" ] || continue
        WINDOW_MANAGER_COMMAND=$command
        WINDOW_MANAGER_DOES=" ${entry#*|} "
        return 0
    done
    return 1
}

# start_window_manager DIR NAME: starts the window manager of the table on $DISPLAY, its
# pid added to PRIVATE_WINDOW_MANAGER_PIDS, and waits until it runs: until it manages
# windows (manages_windows), or for one that does not report itself, half a second. The
# services that a session bus starts for it are told the display. Returns 1, with what it
# said on standard error, when it did not start in that time; 2 when it is not installed.
start_window_manager() {
    local dir=$1
    window_manager_entry "$2" || { echo "no window manager $2" >&2; return 1; }
    command -v "${WINDOW_MANAGER_COMMAND%% *}" >/dev/null || { echo "$2 is not installed" >&2; return 2; }
    [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] || dbus-update-activation-environment DISPLAY >>"$dir/$2.log" 2>&1
    if [ "$2" = fluxbox ]; then
        # Started in a new home, fluxbox sets its style's wallpaper with a helper that fails
        # here and says so in a window of its own, which takes the focus: it is given its
        # settings in DIR, with a style that has no wallpaper, and the home its directory.
        mkdir -p "$HOME/.fluxbox"
        printf 'session.configVersion: 13\nsession.styleFile: /usr/share/fluxbox/styles/Squared_blue\n' \
            >"$dir/fluxbox-init"
        WINDOW_MANAGER_COMMAND+=" -rc $dir/fluxbox-init"
    fi
    if [ "$2" = kwin_x11 ] && [ -f /etc/xdg/autostart/kglobalacceld.desktop ]; then
        # kwin's Alt+Tab is a global shortcut. The daemon of those (Plasma 6's) is not started
        # on demand by the bus but by the session, from its autostart entry: started here as
        # the session does, and kwin once it holds its name on the bus.
        local daemon
        daemon=$(sed -n 's/^Exec=//p' /etc/xdg/autostart/kglobalacceld.desktop)
        "$daemon" >>"$dir/$2.log" 2>&1 &
        PRIVATE_WINDOW_MANAGER_PIDS+=($!)
        ready $! 'dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.kde.kglobalaccel | grep -q "boolean true"' || {
            echo "the global shortcut daemon did not start: $(tail -n 5 "$dir/$2.log")" >&2
            return 1
        }
    fi
    # shellcheck disable=SC2086 # the command's words
    $WINDOW_MANAGER_COMMAND >>"$dir/$2.log" 2>&1 &
    PRIVATE_WINDOW_MANAGER_PIDS+=($!)
    if [[ $WINDOW_MANAGER_DOES != *" ewmh "* ]]; then
        sleep 0.5
        kill -0 $! 2>/dev/null && return 0
    else
        manages_windows $! && return 0
    fi
    echo "$2 did not start on $DISPLAY: $(tail -n 5 "$dir/$2.log")" >&2
    return 1
}

# stop_private_display: ends what start_private_display and start_window_manager started
# and waits for it. The window managers of the table are killed first: fluxbox can hang in
# its handler of SIGTERM, and none keeps anything that a test reads.
stop_private_display() {
    stop_processes -KILL "${PRIVATE_WINDOW_MANAGER_PIDS[@]}"
    stop_processes "${PRIVATE_DISPLAY_PIDS[@]}"
    PRIVATE_WINDOW_MANAGER_PIDS=()
    PRIVATE_DISPLAY_PIDS=()
}
