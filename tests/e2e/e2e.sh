#!/usr/bin/env bash
# End-to-end tests of the real program in a real X server with a window manager,
# driven by xdotool as a user would drive it.
#
# Usage: e2e.sh CASE PROGRAM
set -eEuo pipefail

. "$(dirname "$0")/../../scripts/lib/desktop.sh"

case_name=$1
program=$2

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

# Evaluates the condition, a shell command given as one string, until it holds, for at
# most about ten seconds.
eventually() {
    local tries=200
    until eval "$1" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.05
    done
}

# A private X server with a window manager.
start_desktop() {
    start_private_display "$work" window-manager || fail "the X server or the window manager did not start"
    pids+=("${PRIVATE_DISPLAY_PIDS[@]}")
}

# A settings directory of its own, and a home that is not the user's.
export XDG_CONFIG_HOME="$work/config"
export HOME="$work/home"
mkdir -p "$XDG_CONFIG_HOME" "$HOME"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
settings="$XDG_CONFIG_HOME/SysTime.ini"

# Starts the program and waits for its window, active; sets window and pid. With
# FILE_SIZE_LIMIT set, the program runs under that ulimit -f; its standard error goes
# through a pipe, which the limit does not bind.
start_program() {
    (ulimit -f "${FILE_SIZE_LIMIT:-unlimited}" && exec "$program") 2> >(cat >"$work/stderr") &
    pid=$!
    pids+=("$pid")
    eventually "xdotool search --onlyvisible --class '^systime\$'" || fail "no window appeared"
    window=$(xdotool search --onlyvisible --class '^systime$' | head -n1)
    xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    eventually 'test "$(xdotool getactivewindow)" = "$window"' || fail "the window did not become active"
}

# Waits for the program to end; sets code to its exit code.
wait_for_exit() {
    local tries=200
    while kill -0 "$pid" 2>/dev/null && [ $tries -gt 0 ]; do sleep 0.05; tries=$((tries - 1)); done
    kill -0 "$pid" 2>/dev/null && fail "the program did not end"
    code=0
    wait "$pid" || code=$?
}

# Puts a marker of its own on the clipboard; a helper owns it until the program takes
# the clipboard over.
clear_clipboard() {
    marker="marker-$RANDOM$RANDOM"
    printf '%s' "$marker" | xclip -selection clipboard -i -quiet >>"$work/xclip.log" 2>&1 &
    pids+=($!)
    eventually 'test "$(xclip -selection clipboard -o 2>>"$work/xclip.log")" = "$marker"' ||
        fail "the clipboard could not be set: $(cat "$work/xclip.log")"
}

# Prints what the focused control holds selected: copied with Ctrl+C and read back (the
# marker when nothing was copied).
selected_text() {
    xdotool key --clearmodifiers ctrl+c
    eventually 'test "$(xclip -selection clipboard -o 2>/dev/null)" != "$marker"' || true
    xclip -selection clipboard -o 2>/dev/null || true
}

# Sets left, top, width and height to the window's outer place and size, frame included.
outer_geometry() {
    local extents info x y w h frame_left frame_right frame_top frame_bottom
    extents=$(xprop -id "$window" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    read -r frame_left frame_right frame_top frame_bottom <<<"$extents"
    info=$(xwininfo -id "$window")
    x=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
    y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
    w=$(sed -n 's/.*Width: *//p' <<<"$info")
    h=$(sed -n 's/.*Height: *//p' <<<"$info")
    left=$((x - frame_left))
    top=$((y - frame_top))
    width=$((w + frame_left + frame_right))
    height=$((h + frame_top + frame_bottom))
}

# The text height that the layout was scaled to, found from the window's outer size,
# which must be the designed 280 x 315 scaled by it.
layout_text_height() {
    local h
    outer_geometry
    for h in $(seq 8 40); do
        if [ $(((280 * h + 6) / 12)) -eq $width ] && [ $(((315 * h + 6) / 12)) -eq $height ]; then
            echo "$h"
            return
        fi
    done
    fail "outer size ${width}x${height} is not 280x315 scaled"
}

# Clicks the confirm button, at its designed place scaled by the text height.
click_confirm_button() {
    local h
    h=$(layout_text_height)
    xdotool mousemove --window "$window" $(((32 * h + 6) / 12 + (209 * h + 6) / 24)) \
        $(((256 * h + 6) / 12 + (25 * h + 6) / 24)) click 1
}

# Confirms the year 2012 and expects one error box with the write error; answers it and
# checks that the window is active again and usable: Up steps its field to 2013.
confirm_and_expect_the_write_error() {
    xdotool type --delay 20 2012
    click_confirm_button
    eventually "xdotool search --onlyvisible --name '^systime\$'" || fail "no error box appeared"
    [ "$(xdotool search --onlyvisible --name '^systime$' | wc -l)" -eq 1 ] || fail "more than one box"
    box=$(xdotool search --onlyvisible --name '^systime$' | head -n1)
    eventually 'test "$(xdotool getactivewindow)" = "$box"' || fail "the error box is not active"
    clear_clipboard
    copied=$(selected_text)
    grep -qx 'Unable to write to SysTime.ini.' <<<"$copied" || fail "the box says: $copied"
    xdotool key Return
    eventually 'test "$(xdotool getactivewindow)" = "$window"' || fail "the window is not active again"
    eventually '[ -z "$(xdotool search --onlyvisible --name "^systime\$")" ]' || fail "the box is still open"
    # Still open and usable: the click left the focus on the button; back to the field.
    kill -0 "$pid" || fail "the program ended"
    xdotool key shift+Tab shift+Tab Up ctrl+a
    clear_clipboard
    [ "$(selected_text)" = 2013 ] || fail "the field is not usable after the box"
}

case $case_name in
first_start)
    start_desktop
    start_program
    clear_clipboard
    [ "$(selected_text)" = 2003 ] || fail "the field does not show 2003 selected"
    layout_text_height >/dev/null
    xprop -id "$window" _NET_WM_WINDOW_TYPE | grep -q _NET_WM_WINDOW_TYPE_UTILITY || fail "not a utility window"
    xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (64 x 64)' || fail "the window has no 64 x 64 icon"
    # Move, resize and close only: no minimise or maximise box.
    xprop -id "$window" _MOTIF_WM_HINTS | grep -q '= 0x3, 0x26, ' || fail "frame hints: $(xprop -id "$window" _MOTIF_WM_HINTS)"
    xprop -id "$window" WM_TRANSIENT_FOR | grep -q 'not found' || fail "the window has an owner"
    xprop -id "$window" _NET_WM_STATE | grep -q SKIP_TASKBAR && fail "the window skips the taskbar"
    xprop -root _NET_CLIENT_LIST | grep -qi "$(printf '0x%x' "$window")" || fail "not listed as a client"
    outer_geometry
    [ $left -eq 200 ] && [ $top -eq 45 ] || fail "the window is at $left,$top, not 200,45"
    wmctrl -i -c "$window"
    wait_for_exit
    [ $code -eq 0 ] || fail "exit code $code"
    [ ! -e "$settings" ] || fail "closing wrote the settings file"
    ;;
confirm_stores)
    start_desktop
    start_program
    xdotool type --delay 20 2012
    click_confirm_button
    wait_for_exit
    [ $code -eq 0 ] || fail "exit code $code"
    [ "$(cat "$settings")" = "$(printf '[SystemTime]\nYear=2012')" ] || fail "stored: $(cat "$settings")"
    start_program
    clear_clipboard
    [ "$(selected_text)" = 2012 ] || fail "the next start does not show 2012"
    xdotool key Tab Tab space
    wait_for_exit
    [ $code -eq 0 ] || fail "exit code $code after the keyboard confirmation"
    ;;
close_stores_nothing)
    printf '[Other]\r\nA=1\r\n[SystemTime]\r\nYear=2011\r\n' >"$settings"
    cp "$settings" "$work/before"
    start_desktop
    start_program
    clear_clipboard
    [ "$(selected_text)" = 2011 ] || fail "the field does not show 2011"
    xdotool type --delay 20 2040
    xdotool key Up
    wmctrl -i -c "$window"
    wait_for_exit
    [ $code -eq 0 ] || fail "exit code $code"
    cmp -s "$settings" "$work/before" || fail "the settings file changed"
    ;;
unwritable)
    # The settings directory's path is a regular file: no save can succeed.
    printf 'not a directory' >"$work/plain"
    export XDG_CONFIG_HOME="$work/plain"
    start_desktop
    start_program
    confirm_and_expect_the_write_error
    wmctrl -i -c "$window"
    wait_for_exit
    [ $code -eq 0 ] || fail "exit code $code"
    [ "$(cat "$work/plain")" = 'not a directory' ] || fail "the file in the way changed"
    ;;
read_only | file_size_limit)
    # A settings file without a write bit, which binds root too; or a limit of no
    # bytes on the files the program writes.
    printf '[SystemTime]\r\nYear=2011\r\n' >"$settings"
    cp "$settings" "$work/before"
    if [ $case_name = read_only ]; then chmod 0444 "$settings"; else FILE_SIZE_LIMIT=0; fi
    start_desktop
    start_program
    confirm_and_expect_the_write_error
    wmctrl -i -c "$window"
    wait_for_exit
    [ $code -eq 0 ] || fail "exit code $code"
    cmp -s "$settings" "$work/before" || fail "the settings file changed"
    [ "$(ls -A "$XDG_CONFIG_HOME")" = SysTime.ini ] || fail "left behind: $(ls -A "$XDG_CONFIG_HOME")"
    ;;
locked)
    # Another process holds the settings directory's lock: the save gives up after a
    # bounded wait, and succeeds once the lock is free.
    printf '[SystemTime]\nYear=2011\n' >"$settings"
    flock --no-fork "$XDG_CONFIG_HOME" sleep 120 &
    holder=$!
    pids+=("$holder")
    eventually 'grep -qE "^[0-9]+: FLOCK +ADVISORY +WRITE +$holder " /proc/locks' || fail "the lock was not taken"
    start_desktop
    start_program
    confirm_and_expect_the_write_error
    grep -qx 'Year=2011' "$settings" || fail "the settings file changed: $(cat "$settings")"
    kill "$holder"
    xdotool key Tab Tab space
    wait_for_exit
    [ $code -eq 0 ] || fail "exit code $code"
    [ "$(cat "$settings")" = "$(printf '[SystemTime]\nYear=2013')" ] || fail "stored: $(cat "$settings")"
    ;;
no_display)
    for display in unset :99999; do
        if [ $display = unset ]; then
            env -u DISPLAY "$program" >"$work/stdout" 2>"$work/stderr" && code=0 || code=$?
        else
            DISPLAY=$display "$program" >"$work/stdout" 2>"$work/stderr" && code=0 || code=$?
        fi
        [ $code -eq 1 ] || fail "exit code $code with DISPLAY $display"
        [ "$(wc -l <"$work/stderr")" -eq 1 ] || fail "standard error: $(cat "$work/stderr")"
        grep -q 'no display' "$work/stderr" || fail "standard error: $(cat "$work/stderr")"
        [ ! -s "$work/stdout" ] || fail "wrote to standard output"
    done
    ;;
*)
    fail "no case $case_name"
    ;;
esac
echo "PASS: $case_name"
