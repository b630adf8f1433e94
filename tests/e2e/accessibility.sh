#!/usr/bin/env bash
# The real program read and driven over the real AT-SPI bus, as a screen reader does: in
# a session bus of its own with the accessibility bus (at-spi2-core), in a private X
# server with a window manager. Exits 77 (skipped) where the buses cannot start.
#
# Usage: accessibility.sh CASE PROGRAM [MAC_FONT_FILE]
#   tree           roles, names, relations, value and texts; the icon name
#   tree_mac_font  the same with a font "MAC C Swiss" installed for the user
#   events         focus and value events while the keyboard steps the field
#   gui_tests      PROGRAM is a GUI test binary: its accessibility tests, on X11
set -eEuo pipefail

here=$(dirname "$0")
. "$here/own_buses.sh"
. "$here/../../scripts/lib/desktop.sh"
. "$here/../support/script.sh"

case_name=$1
program=$2

work=$BUS_TEST_WORK
trap 'stop_started; stop_private_display' EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

export XDG_CONFIG_HOME="$work/config"
unset XDG_DATA_HOME WAYLAND_DISPLAY
mkdir -p "$XDG_CONFIG_HOME"
settings="$XDG_CONFIG_HOME/SysTime.ini"
# Qt speaks to the bus from the start, not only once a screen reader says it listens.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb

start_private_display "$work" window-manager || fail "the X server or the window manager did not start"

if [ "$case_name" = tree_mac_font ]; then
    mkdir -p "$HOME/.local/share/fonts"
    cp "$3" "$HOME/.local/share/fonts/"
    fc-cache "$HOME/.local/share/fonts" >/dev/null 2>&1 || true
    families=$(fc-list : family)
    grep -qx 'MAC C Swiss' <<<"$families" || fail "fontconfig does not find the font MAC C Swiss"
fi

start_program() {
    "$program" 2>"$work/stderr" &
    pid=$!
    pids+=("$pid")
}
# Debian's python3, which has python3-pyatspi.
client() { "${PYTHON3:-python3}" "$here/atspi_client.py" "$@"; }

# Waits for the program's window and makes it active; sets window.
activate_window() {
    eventually "xdotool search --onlyvisible --class '^systime\$'" || fail "no window appeared"
    window=$(first_line "$(xdotool search --onlyvisible --class '^systime$')")
    timeout 10 xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
}

case $case_name in
tree | tree_mac_font)
    start_program
    activate_window
    client check-active-tree
    # The taskbar entry is named by the title also where taskbars show icon names.
    icon_name=$(xprop -id "$window" _NET_WM_ICON_NAME)
    [[ $icon_name == *'= "systime"' ]] || fail "icon name: $icon_name"
    client press-confirm
    wait_for_exit
    [ $code -eq 0 ] || fail "exit code $code"
    file_is "$settings" '[SystemTime]\nYear=2003\n' || fail "stored: $(cat -A "$settings")"
    ;;
events)
    start_program
    activate_window
    client check-events
    ;;
gui_tests)
    # PROGRAM is a GUI test binary: its accessibility tests with a listening bus, so that
    # the events are sent.
    "$program" --gtest_filter='Accessible*' >"$work/tests.log" 2>&1 ||
        fail "the accessibility tests failed: $(cat "$work/tests.log")"
    grep -q '^\[       OK \] .*FocusAndValueChangesAreReportedAsBySpinBox' "$work/tests.log" ||
        fail "the event test did not run: $(cat "$work/tests.log")"
    ;;
*)
    fail "no case $case_name"
    ;;
esac
echo "PASS: $case_name"
