#!/usr/bin/env bash
# End-to-end tests of the real program in a real X server with a window manager,
# driven by xdotool as a user would drive it.
#
# Usage: e2e.sh CASE PROGRAM LAYOUT_VALUES BELL_WATCH MAP_WATCH
# LAYOUT_VALUES prints the designed layout for a text height; BELL_WATCH reports bells;
# MAP_WATCH reports what a window manager reads of a window when it maps it.
# Each case is a function e2e_CASE below; "e2e.sh --list" prints the cases' names.
set -eEuo pipefail

if [ "${1:-}" = --list ]; then
    sed -n 's/^e2e_\([a-z0-9_]*\)() {.*$/\1/p' "$0"
    exit 0
fi

. "$(dirname "$0")/../../scripts/lib/desktop.sh"
. "$(dirname "$0")/../support/script.sh"
. "$(dirname "$0")/sound_server.sh"

case_name=$1
program=$2
layout_values=$3
bell_watch=$4
map_watch=$5

work=$(mktemp -d)
cleanup() {
    stop_started
    stop_private_display
    rm -rf "$work"
}
trap cleanup EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

# A private X server with a window manager.
start_desktop() {
    start_private_display "$work" window-manager || fail "the X server or the window manager did not start"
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
    window=$(first_line "$(xdotool search --onlyvisible --class '^systime$')")
    timeout 10 xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    eventually 'test "$(xdotool getactivewindow)" = "$window"' || fail "the window did not become active"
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

# Sets the layout's values (outer_width, CloseBitBtn_left, ...) for a text height, on a
# screen area of width x height device-independent pixels.
load_layout() {
    eval "$("$layout_values" "$1" "$2" "$3")"
}

# Prints the text height that the layout was scaled to, found from the window's outer
# size in device pixels, which must be the designed 280 x 315 scaled by it, times the
# screen's scale (to a pixel less than the scale: the window's own size is whole in
# device-independent pixels). Returns 1 when it is no such size.
text_height_of_outer_size() {
    local scale=$1 h outer_w outer_h
    outer_geometry
    for h in $(seq 8 40); do
        load_layout "$h" 100000 100000
        outer_w=$((outer_width * scale)) outer_h=$((outer_height * scale))
        if [ $((outer_w - width)) -ge 0 ] && [ $((outer_w - width)) -lt "$scale" ] &&
            [ $((outer_h - height)) -ge 0 ] && [ $((outer_h - height)) -lt "$scale" ]; then
            echo "$h"
            return 0
        fi
    done
    return 1
}

# The same, once the window has been fitted to its frame.
layout_text_height() {
    local scale=${1:-1}
    eventually "text_height_of_outer_size $scale" ||
        fail "outer size ${width}x${height} is not 280x315 scaled, times $scale"
    text_height_of_outer_size "$scale"
}

# Clicks the confirm button, at its designed place scaled by the text height and the
# screen's scale.
click_confirm_button() {
    local scale=${1:-1} h
    h=$(layout_text_height "$scale")
    load_layout "$h" 100000 100000
    xdotool mousemove --window "$window" $(((CloseBitBtn_left + CloseBitBtn_width / 2) * scale)) \
        $(((CloseBitBtn_top + CloseBitBtn_height / 2) * scale)) click 1
}

# How many windows of the program are shown: the window, and its open menu.
visible_windows() { xdotool search --onlyvisible --class '^systime$' | wc -l; }

# Starts the program at the screen scale that the given environment, or an Xft.dpi of
# $xft_dpi on the X server, sets; then checks
# that the frame's corner is at the designed place scaled and that the button, where the
# layout puts it at that scale, stores the typed year.
check_scaled_placement() {
    local scale=$1
    shift
    PRIVATE_SCREEN_SIZE=1600x1200 start_desktop
    [ -z "${xft_dpi:-}" ] || xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "Xft.dpi: $xft_dpi"
    env "$@" "$program" 2>"$work/stderr" &
    pid=$!
    pids+=("$pid")
    eventually "xdotool search --onlyvisible --class '^systime\$'" || fail "no window appeared"
    window=$(first_line "$(xdotool search --onlyvisible --class '^systime$')")
    eventually 'holds "$(xprop -id "$window" _NET_FRAME_EXTENTS)" =' || fail "no frame"
    eventually 'outer_geometry; [ $left -eq $((200 * scale)) ] && [ $top -eq $((45 * scale)) ]' ||
        fail "with $*: the frame's corner is at $left,$top, not $((200 * scale)),$((45 * scale))"
    layout_text_height "$scale" >/dev/null
    timeout 10 xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
    xdotool type --delay 20 2012
    click_confirm_button "$scale"
    wait_for_exit
    [ $code -eq 0 ] || fail "exit code $code"
    file_is "$settings" '[SystemTime]\nYear=2012\n' || fail "stored: $(cat -A "$settings")"
}

# Confirms the year 2012 and expects one error box with the write error; answers it and
# checks that the window is active again and usable: Up steps its field to 2013.
confirm_and_expect_the_write_error() {
    xdotool type --delay 20 2012
    click_confirm_button
    eventually "xdotool search --onlyvisible --name '^systime\$'" || fail "no error box appeared"
    [ "$(xdotool search --onlyvisible --name '^systime$' | wc -l)" -eq 1 ] || fail "more than one box"
    box=$(first_line "$(xdotool search --onlyvisible --name '^systime$')")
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

# confirm_year YEAR: types YEAR over the field's selected text, presses the confirm
# button, and expects the program to end with 0.
confirm_year() {
    xdotool type --delay 20 "$1"
    click_confirm_button
    wait_for_exit
    [ $code -eq 0 ] || fail "exit code $code"
}

e2e_first_start() {
    start_desktop
    start_program
    clear_clipboard
    [ "$(selected_text)" = 2003 ] || fail "the field does not show 2003 selected"
    layout_text_height >/dev/null
    holds "$(xprop -id "$window" _NET_WM_WINDOW_TYPE)" _NET_WM_WINDOW_TYPE_UTILITY || fail "not a utility window"
    icons=$(xprop -id "$window" _NET_WM_ICON)
    for side in 16 32 48 64; do
        holds "$icons" "Icon ($side x $side)" || fail "the window has no $side x $side icon"
    done
    # Move, resize and close only: no minimise or maximise box.
    hints=$(xprop -id "$window" _MOTIF_WM_HINTS)
    holds "$hints" '= 0x3, 0x26, ' || fail "frame hints: $hints"
    holds "$(xprop -id "$window" WM_TRANSIENT_FOR)" 'not found' || fail "the window has an owner"
    holds "$(xprop -id "$window" _NET_WM_STATE)" SKIP_TASKBAR && fail "the window skips the taskbar"
    clients=$(xprop -root _NET_CLIENT_LIST)
    holds "${clients,,}" "$(printf '0x%x' "$window")" || fail "not listed as a client"
    outer_geometry
    [ $left -eq 200 ] && [ $top -eq 45 ] || fail "the window is at $left,$top, not 200,45"
    wmctrl -i -c "$window"
    wait_for_exit
    [ $code -eq 0 ] || fail "exit code $code"
    [ ! -e "$settings" ] || fail "closing wrote the settings file"
}

e2e_no_owner_when_mapped() {
    # A window manager reads the owner when it maps the window, and keeps an owned window
    # as a dialog, off the taskbar: the window has none from the start.
    start_private_display "$work" || fail "the X server did not start"
    "$map_watch" >"$work/maps" 2>"$work/map_watch.err" &
    pids+=($!)
    eventually 'grep -qx ready "$work/maps"' || fail "map_watch: $(cat "$work/map_watch.err")"
    "$program" 2>"$work/stderr" &
    pid=$!
    pids+=("$pid")
    eventually 'grep -q "^map systime " "$work/maps"' || fail "the window was not mapped: $(cat "$work/maps")"
    grep -qx 'map systime transient-for=none' "$work/maps" || fail "mapped with an owner: $(cat "$work/maps")"
}

e2e_confirm_stores() {
    start_desktop
    start_program
    confirm_year 2012
    file_is "$settings" '[SystemTime]\nYear=2012\n' || fail "stored: $(cat -A "$settings")"
    start_program
    clear_clipboard
    [ "$(selected_text)" = 2012 ] || fail "the next start does not show 2012"
    xdotool key Tab Tab space
    wait_for_exit
    [ $code -eq 0 ] || fail "exit code $code after the keyboard confirmation"
}

e2e_close_stores_nothing() {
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
}

e2e_unwritable() { settings_kept_on_write_error; }

e2e_bell_without_event_sound() {
    # On X11 the beep is the X bell alone, once, though a sound server is there to play.
    start_sound_server
    start_desktop
    start_bell_watch "$bell_watch"
    start_program
    xdotool key a
    eventually '[ "$(bells)" -eq 1 ]' || fail "no beep for a letter: $(bells)"
    xdotool key --clearmodifiers ctrl+a
    xdotool type --delay 20 2012
    click_confirm_button
    wait_for_exit
    file_is "$settings" '[SystemTime]\nYear=2012\n' || fail "stored: $(cat -A "$settings")"
    sound_fence
    [ "$(bells)" -eq 1 ] || fail "beeps: $(bells)"
    [ "$(sounds_played)" -eq 0 ] || fail "sounds played: $(cat "$work/sound-events")"
}

e2e_refused_confirmation() {
    start_desktop
    start_bell_watch "$bell_watch"
    start_program
    xdotool key BackSpace
    click_confirm_button
    eventually '[ "$(bells)" -eq 1 ]' || fail "no beep for the empty field: $(bells)"
    kill -0 "$pid" || fail "the program ended"
    [ ! -e "$settings" ] || fail "the empty field stored: $(cat "$settings")"
    # A pasted text that does not convert: refused, and left selected for retyping.
    set_clipboard ' 2012 '
    xdotool key --clearmodifiers ctrl+v
    click_confirm_button
    eventually '[ "$(bells)" -eq 2 ]' || fail "no beep for ' 2012 ': $(bells)"
    clear_clipboard
    [ "$(selected_text)" = ' 2012 ' ] || fail "the refused text is not selected"
    [ ! -e "$settings" ] || fail "' 2012 ' stored: $(cat "$settings")"
    confirm_year 2012
    file_is "$settings" '[SystemTime]\nYear=2012\n' || fail "stored: $(cat -A "$settings")"
    [ "$(bells)" -eq 2 ] || fail "beeps: $(bells)"
}

e2e_typed_with_modifiers() {
    start_desktop
    start_bell_watch "$bell_watch"
    start_program
    xdotool key alt+q super+w
    eventually '[ "$(bells)" -eq 2 ]' || fail "Alt+Q and Super+W beeped $(bells) times"
    clear_clipboard
    [ "$(selected_text)" = 2003 ] || fail "the field changed: $(field_text)"
    xdotool key KP_7 alt+2
    [ "$(field_text)" = 72 ] || fail "the keypad digit and Alt+2 did not type 72"
    [ "$(bells)" -eq 2 ] || fail "a digit beeped"
    wmctrl -i -c "$window"
    wait_for_exit
    [ ! -e "$settings" ] || fail "closing stored: $(cat "$settings")"
}

e2e_dead_key() {
    # A layout with dead keys, and the compose table of a UTF-8 locale.
    start_desktop
    setxkbmap -layout us -variant intl
    start_bell_watch "$bell_watch"
    LC_ALL=en_US.UTF-8 start_program
    xdotool key dead_acute e
    eventually '[ "$(bells)" -eq 1 ]' || fail "the composed letter beeped $(bells) times"
    clear_clipboard
    [ "$(selected_text)" = 2003 ] || fail "the field changed: $(field_text)"
    xdotool key 2 0 1 2
    [ "$(field_text)" = 2012 ] || fail "digits after the dead key: $(field_text)"
    wmctrl -i -c "$window"
    wait_for_exit
}

e2e_context_menu_paste() {
    start_desktop
    start_program
    set_clipboard 9
    xdotool key End
    h=$(layout_text_height)
    load_layout "$h" 100000 100000
    xdotool mousemove --window "$window" $((SpinEdit1_left + 8)) $((SpinEdit1_top + SpinEdit1_height / 2)) \
        click 3
    eventually '[ "$(visible_windows)" -eq 2 ]' || fail "no context menu"
    xdotool key p
    eventually '[ "$(visible_windows)" -eq 1 ]' || fail "the menu stayed"
    [ "$(field_text)" = 20039 ] || fail "paste at the caret gave: $(field_text)"
    click_confirm_button
    wait_for_exit
    file_is "$settings" '[SystemTime]\nYear=20039\n' || fail "stored: $(cat -A "$settings")"
}

e2e_pasted_first_line() {
    # Text copied with its line end, from a terminal or a file: the field keeps the first
    # line, with Ctrl+V and with the middle button.
    start_desktop
    start_program
    set_clipboard $'2012\n1999'
    xdotool key --clearmodifiers ctrl+v
    [ "$(field_text)" = 2012 ] || fail "Ctrl+V gave: $(field_text)"
    xdotool key End
    set_clipboard $'03\r\n5' primary
    h=$(layout_text_height)
    load_layout "$h" 100000 100000
    xdotool mousemove --window "$window" $((SpinEdit1_left + SpinEdit1_width - 20)) \
        $((SpinEdit1_top + SpinEdit1_height / 2)) click 2
    [ "$(field_text)" = 201203 ] || fail "the middle button gave: $(field_text)"
    click_confirm_button
    wait_for_exit
    file_is "$settings" '[SystemTime]\nYear=201203\n' || fail "stored: $(cat -A "$settings")"
}

e2e_scale_2() {
    check_scaled_placement 2 QT_SCALE_FACTOR=2
}

e2e_screen_scale_factors() {
    check_scaled_placement 2 QT_SCREEN_SCALE_FACTORS=2
}

e2e_xft_dpi() {
    # Qt on X11 derives no device pixel ratio from Xft.dpi, and the window's font is sized
    # in pixels: the window keeps the designed place and size as they are.
    xft_dpi=192 check_scaled_placement 1
}

e2e_small_screen() {
    # At scale 3 the 1024 x 768 screen is 341 x 256 device-independent pixels: the window
    # does not fit at 200,45. It moves left just enough, and to the top, as it is too tall.
    start_desktop
    QT_SCALE_FACTOR=3 start_program
    eventually 'holds "$(xprop -id "$window" _NET_FRAME_EXTENTS)" =' || fail "no frame"
    h=$(layout_text_height 3)
    load_layout "$h" 341 256
    eventually 'outer_geometry; [ $left -eq $((outer_left * 3)) ] && [ $top -eq $((outer_top * 3)) ]' ||
        fail "the frame's corner is at $left,$top, not $((outer_left * 3)),$((outer_top * 3))"
    [ $outer_left -lt 200 ] && [ $outer_top -eq 0 ] || fail "the layout placed it at $outer_left,$outer_top"
    wmctrl -i -c "$window"
    wait_for_exit
}

e2e_read_only() { settings_kept_on_write_error; }
e2e_file_size_limit() { settings_kept_on_write_error; }

# No save can succeed: the settings directory's path is a regular file; the settings
# file has no write bit, which binds root too; or a limit of no bytes binds the files
# the program writes. The error box comes and goes, the window closes with exit code 0,
# and what is at the settings directory's path is as it was, with nothing beside it.
settings_kept_on_write_error() {
    if [ $case_name = unwritable ]; then
        printf 'not a directory' >"$work/plain"
        export XDG_CONFIG_HOME="$work/plain"
    else
        printf '[SystemTime]\r\nYear=2011\r\n' >"$settings"
        if [ $case_name = read_only ]; then chmod 0444 "$settings"; else FILE_SIZE_LIMIT=0; fi
    fi
    cp -a "$XDG_CONFIG_HOME" "$work/before"
    start_desktop
    start_program
    confirm_and_expect_the_write_error
    wmctrl -i -c "$window"
    wait_for_exit
    [ $code -eq 0 ] || fail "exit code $code"
    diff -r "$work/before" "$XDG_CONFIG_HOME" >&2 || fail "the settings place changed"
}

e2e_locked() {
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
    file_is "$settings" '[SystemTime]\nYear=2013\n' || fail "stored: $(cat -A "$settings")"
}

e2e_no_display() {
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
}

e2e_hard_link() {
    printf '[SystemTime]\nYear=2011\n' >"$settings"
    ln "$settings" "$work/other-name.ini"
    start_desktop
    start_program
    clear_clipboard
    [ "$(selected_text)" = 2011 ] || fail "the field does not show 2011"
    confirm_year 2012
    file_is "$settings" '[SystemTime]\nYear=2012\n' || fail "stored: $(cat -A "$settings")"
    file_is "$work/other-name.ini" '[SystemTime]\nYear=2012\n' ||
        fail "the other link kept: $(cat -A "$work/other-name.ini")"
    [ "$(stat -c %h "$settings")" = 2 ] || fail "the links parted"
}

e2e_acl_kept() {
    printf '[SystemTime]\nYear=2011\n' >"$settings"
    chmod 0600 "$settings"
    setfacl -m u:65534:r "$settings" || fail "setfacl failed"
    setfattr -n user.origin -v corrector "$settings" || fail "setfattr failed"
    getfacl -n --absolute-names "$settings" >"$work/acl-before"
    getfattr -d --absolute-names "$settings" >"$work/attributes-before"
    start_desktop
    start_program
    confirm_year 2012
    file_is "$settings" '[SystemTime]\nYear=2012\n' || fail "stored: $(cat -A "$settings")"
    getfacl -n --absolute-names "$settings" | cmp - "$work/acl-before" || fail "the ACL or the mode changed"
    getfattr -d --absolute-names "$settings" | cmp - "$work/attributes-before" || fail "the attribute was lost"
}

e2e_other_case_name() {
    printf '[SYSTEMTIME]\r\nYEAR=2011\r\n' >"$XDG_CONFIG_HOME/SYSTIME.INI"
    start_desktop
    start_program
    clear_clipboard
    [ "$(selected_text)" = 2011 ] || fail "the field does not show 2011 from SYSTIME.INI"
    confirm_year 2012
    [ "$(ls "$XDG_CONFIG_HOME")" = SYSTIME.INI ] || fail "files: $(ls "$XDG_CONFIG_HOME")"
    file_is "$XDG_CONFIG_HOME/SYSTIME.INI" '[SYSTEMTIME]\r\nYEAR=2012\r\n' ||
        fail "stored: $(cat -A "$XDG_CONFIG_HOME/SYSTIME.INI")"
}

declare -F "e2e_$case_name" >/dev/null || fail "no case $case_name"
"e2e_$case_name"
echo "PASS: $case_name"
