#!/usr/bin/env bash
# The real program under each window manager of the common desktops, in a real X server,
# driven by xdotool: the window is the application's main window there (focused with the
# year selected when it is mapped, in the taskbar and in Alt+Tab), its controls are whole
# in a client area that the frame does not take from, and its legacy title decodes.
#
# Usage: window_managers.sh WINDOW_MANAGER PROGRAM LAYOUT_VALUES
# "window_managers.sh --list" prints the window managers' names. A window manager that is
# not installed or does not start here is skipped (exit code 77), saying why.
set -eEuo pipefail

if [ "${1:-}" = --list ]; then
    . "$(dirname "$0")/../../scripts/lib/desktop.sh"
    for entry in "${WINDOW_MANAGERS[@]}"; do echo "${entry%% *}"; done
    exit 0
fi

# Some of them keep their settings on the session bus: a bus, a home and a runtime
# directory of the test's own.
. "$(dirname "$0")/own_buses.sh"
. "$(dirname "$0")/../../scripts/lib/desktop.sh"
. "$(dirname "$0")/../support/script.sh"

name=$1
program=$2
layout_values=$3

window_manager_entry "$name" || fail "no window manager $name"
does() { [[ $WINDOW_MANAGER_DOES == *" $1 "* ]]; }

make_work

export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
settings="$XDG_CONFIG_HOME/SysTime.ini"

start_private_display "$work" || fail "the X server did not start"
started=0
start_window_manager "$work" "$name" 2>"$work/wm.err" || started=$?
[ $started -eq 0 ] || { echo "SKIP: $(cat "$work/wm.err")"; exit 77; }
wm_pid=${PRIVATE_WINDOW_MANAGER_PIDS[-1]}

# Another window, to switch from with Alt+Tab. It is active before the program starts:
# the window manager has begun to focus the windows that it maps. One still starting on a
# busy machine may leave the first that it maps unfocused (mutter 43 has, once in a while
# on two loaded cores): then another is shown, three at most. (twm, which binds no Alt+Tab,
# would wait for a click to place it.) It is found by its instance name: the frames of
# mutter are windows of a client of their own that bear the framed window's title.
if does ewmh; then
    for attempt in 1 2 3; do
        xmessage -name "other$attempt" other >/dev/null 2>"$work/other.err" &
        pids+=($!)
        eventually "xdotool search --onlyvisible --classname '^other$attempt\$'" ||
            fail "no other window appeared: xmessage $(kill -0 "${pids[-1]}" 2>/dev/null && echo runs || echo ended)," \
                "it said: $(cat "$work/other.err"); windows: $(xdotool search --classname '^other' 2>&1)"
        other=$(first_line "$(xdotool search --onlyvisible --classname "^other$attempt\$")")
        eventually 'holds "$(xprop -root _NET_ACTIVE_WINDOW)" "$(printf "0x%x" "$other")"' && break
        [ "$attempt" -lt 3 ] || fail "$name does not focus a new window: $(xprop -root _NET_ACTIVE_WINDOW)"
        echo "$name left the window it mapped unfocused: $(xprop -root _NET_ACTIVE_WINDOW); another is shown"
        stop_processes "${pids[-1]}"
        unset 'pids[-1]'
    done
fi

# The program in a locale without Cyrillic, where the legacy title is most easily lost.
LANG=C LC_ALL=C "$program" 2>"$work/stderr" &
pid=$!
pids+=("$pid")
eventually "xdotool search --onlyvisible --class '^systime\$'" || fail "no window appeared"
window=$(first_line "$(xdotool search --onlyvisible --class '^systime$')")
parent() { sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p' <<<"$(xwininfo -id "$window" -tree)"; }
root=$(printf '0x%x' "$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')")
eventually '[ "$(printf "0x%x" "$(parent)")" != "$root" ]' || fail "$name did not frame the window"
kill -0 "$wm_pid" 2>/dev/null || fail "$name ended: $(tail -n 5 "$work/$name.log")"

# Focused, with the year selected, without being activated by hand. Where the focus
# follows the pointer, the pointer is on the window.
if does ewmh; then
    eventually 'holds "$(xprop -root _NET_ACTIVE_WINDOW)" "$(printf "0x%x" "$window")"' ||
        fail "not the active window: $(xprop -root _NET_ACTIVE_WINDOW), of" \
            "$(xprop -id "$(xprop -root _NET_ACTIVE_WINDOW | sed 's/.*# //')" WM_CLASS 2>&1)"
else
    xdotool mousemove --window "$window" 20 20
fi
eventually 'test "$(xdotool getwindowfocus)" = "$window"' || fail "the window does not have the focus"
clear_clipboard
[ "$(selected_text)" = 2003 ] || fail "the field does not show 2003 selected"

# The legacy title, as a window manager decodes it in either locale: compound text with
# the Cyrillic in ISO 8859-5, whatever the program's locale is.
title='Корекција на системското време'
compound='\033-L\272\336\340\325\332\346\330\370\320 \335\320 \341\330\341\342\325\334\341\332\336\342\336 \322\340\325\334\325'
[ "$(LANG=C.UTF-8 xprop -id "$window" WM_NAME)" = "WM_NAME(COMPOUND_TEXT) = \"$title\"" ] ||
    fail "WM_NAME in UTF-8: $(LANG=C.UTF-8 xprop -id "$window" WM_NAME)"
[ "$(LANG=C xprop -id "$window" WM_NAME)" = "WM_NAME(COMPOUND_TEXT) = \"$compound\"" ] ||
    fail "WM_NAME in C: $(LANG=C xprop -id "$window" WM_NAME)"
[ "$(LANG=C.UTF-8 xprop -id "$window" _NET_WM_NAME)" = "_NET_WM_NAME(UTF8_STRING) = \"$title\"" ] ||
    fail "_NET_WM_NAME: $(LANG=C.UTF-8 xprop -id "$window" _NET_WM_NAME)"
[ "$(xprop -id "$window" WM_ICON_NAME)" = 'WM_ICON_NAME(STRING) = "systime"' ] ||
    fail "WM_ICON_NAME: $(xprop -id "$window" WM_ICON_NAME)"

# The client area: the designed outer size less the frame, but never less than the
# designed client area. Where the window manager reports no frame, the designed outer
# size is the client size. The text height that the layout was scaled to is the one for
# which the size is that.
frame_extents() {
    local extents
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS)
    holds "$extents" = || extents='= 0, 0, 0, 0'
    extents=${extents#*= }
    read -r frame_left frame_right frame_top frame_bottom <<<"${extents//,/}"
}
client_size() {
    local info
    info=$(xwininfo -id "$window")
    client_w=$(sed -n 's/.*Width: *//p' <<<"$info")
    client_h=$(sed -n 's/.*Height: *//p' <<<"$info")
}
max() { echo $(($1 > $2 ? $1 : $2)); }
text_height_of_client_size() {
    local h
    frame_extents
    client_size
    for h in $(seq 8 40); do
        eval "$("$layout_values" "$h" 100000 100000)"
        if [ "$client_w" -eq "$(max "$client_width" $((outer_width - frame_left - frame_right)))" ] &&
            [ "$client_h" -eq "$(max "$client_height" $((outer_height - frame_top - frame_bottom)))" ]; then
            echo "$h"
            return 0
        fi
    done
    return 1
}
if does ewmh; then
    eventually 'holds "$(xprop -id "$window" _NET_FRAME_EXTENTS)" =' || fail "no frame reported"
fi
eventually text_height_of_client_size ||
    fail "client ${client_w}x${client_h} in a frame of $frame_left, $frame_right, $frame_top, $frame_bottom"
eval "$("$layout_values" "$(text_height_of_client_size)" 100000 100000)"
for control in Label1 Label2 SpinEdit1 Memo1 CloseBitBtn; do
    eval "right=\$((${control}_left + ${control}_width)) bottom=\$((${control}_top + ${control}_height))"
    [ "$right" -le "$client_w" ] && [ "$bottom" -le "$client_h" ] ||
        fail "$control reaches $right,$bottom in a client area of ${client_w}x${client_h}"
done
# The button keeps its margin below, as designed.
[ $((client_h - CloseBitBtn_top - CloseBitBtn_height)) -ge $((client_height - CloseBitBtn_top - CloseBitBtn_height)) ] ||
    fail "the button's margin below is cut: a client area of ${client_w}x${client_h}"

# Another window takes the focus; Alt+Tab brings ours back, its year still selected.
if does alt-tab; then
    timeout 10 xdotool windowactivate --sync "$other" >/dev/null 2>&1 || true
    eventually 'test "$(xdotool getwindowfocus)" = "$other"' || fail "the other window did not take the focus"
    # Alt is held while Tab is pressed, as a hand does: a window manager that takes the
    # keyboard for its switcher only once it sees Alt+Tab ends the switch when Alt is up.
    # One that switches only when Alt is up gets it up after ten seconds.
    xdotool keydown alt key Tab
    eventually 'test "$(xdotool getwindowfocus)" = "$window"' 10 || true
    xdotool keyup alt
    eventually 'test "$(xdotool getwindowfocus)" = "$window"' ||
        fail "Alt+Tab did not bring the window back: the focus is on $(xdotool getwindowfocus)"
    clear_clipboard
    [ "$(selected_text)" = 2003 ] || fail "the field does not show 2003 selected after Alt+Tab"
else
    echo "$name binds no Alt+Tab"
fi

# A main window: listed by the taskbar, owned by no other window, of the normal type, and
# with neither a minimise nor a maximise action where the hints are honoured.
holds "$(xprop -id "$window" _NET_WM_WINDOW_TYPE)" '= _NET_WM_WINDOW_TYPE_NORMAL' ||
    fail "type: $(xprop -id "$window" _NET_WM_WINDOW_TYPE)"
holds "$(xprop -id "$window" WM_TRANSIENT_FOR)" 'not found' || fail "the window has an owner"
holds "$(xprop -id "$window" _NET_WM_STATE)" SKIP_TASKBAR && fail "the window skips the taskbar"
if does ewmh; then
    holds "$(xprop -root _NET_CLIENT_LIST)" "$(printf '0x%x' "$window")" || fail "not listed as a client"
fi
if does motif; then
    actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
    holds "$actions" _NET_WM_ACTION_CLOSE || fail "no close action: $actions"
    holds "$actions" _NET_WM_ACTION_MINIMIZE && fail "a minimise action: $actions"
    holds "$actions" _NET_WM_ACTION_MAXIMIZE && fail "a maximise action: $actions"
fi

# The keyboard confirms a typed year.
xdotool type --delay 20 2012
xdotool key Tab Tab space
wait_for_exit
[ $code -eq 0 ] || fail "exit code $code: $(cat "$work/stderr")"
file_is "$settings" '[SystemTime]\nYear=2012\n' || fail "stored: $(cat -A "$settings")"
echo "PASS: $name"
