#!/usr/bin/env bash
# The real program read and driven over the real AT-SPI bus, as a screen reader does: in
# a session bus of its own with the accessibility bus (at-spi2-core), in a private X
# server with a window manager. Exits 77 (skipped) where the buses cannot start.
#
# Usage: accessibility.sh CASE PROGRAM [MAC_FONT_FILE]
#   tree           roles, names, relations, value and texts; the icon name
#   tree_mac_font  the same with a font "MAC C Swiss" installed for the user
#   events         focus and value events while the keyboard steps the field
#   screen_reader  what the screen reader Orca says while the keyboard drives the window,
#                  beside another process named orca of the same user
#   screen_reader_stock  the same for PROGRAM, Qt's own spin box and a button
#   with_bus       PROGRAM is a GUI test binary, run on X11 with the arguments that
#                  follow, so that Qt sends its accessibility events; listing its tests
#                  needs no bus
set -eEuo pipefail

if [ "$1" = with_bus ] && [[ " ${*:3} " == *" --gtest_list_tests "* ]]; then exec "${@:2}"; fi

here=$(dirname "$0")
. "$here/own_buses.sh"
. "$here/../../scripts/lib/desktop.sh"
. "$here/../support/script.sh"

case_name=$1
program=$2

work=$BUS_TEST_WORK
# Orca, which keeps nothing, is killed outright: its own ending can wait on the buses.
trap '[ -z "${orca_pid:-}" ] || kill -KILL "$orca_pid" 2>/dev/null || true; stop_started; stop_private_display' EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

export XDG_CONFIG_HOME="$work/config"
unset XDG_DATA_HOME WAYLAND_DISPLAY
mkdir -p "$XDG_CONFIG_HOME"
settings="$XDG_CONFIG_HOME/SysTime.ini"
# Qt speaks to the bus from the start, not only once a screen reader says it listens.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb

if [ "$case_name" = with_bus ]; then
    start_private_display "$work" window-manager || fail "the X server or the window manager did not start"
    code=0
    "$program" "${@:3}" || code=$?
    exit $code
fi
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
    local class
    class="^$(basename "$program")\$"
    eventually "xdotool search --onlyvisible --class '$class'" || fail "no window appeared"
    window=$(first_line "$(xdotool search --onlyvisible --class "$class")")
    timeout 10 xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
}

# What the flat review hears last (the field's row with the typed year, then the button),
# and the memo's first line.
button="Потврди ја Годината"
field_row="Внеси ја моментната година: 2012 Зголеми Намали"
memo_first_line="Некои 486-ки и постари компјутери не "

# What Orca says, a line each, for each keystroke: start-up, leaving the field and coming
# back, Backspace over the selected year and the year typed again, a step, emptying the
# field, a refused confirmation (the focus comes back to the field), a refused key,
# typing a year, and Tab to the instructions and to the button. Orca's key echo is off:
# only what the program tells it is spoken.
# shellcheck disable=SC2034 # read through hear's name reference
orca_table=(
    "start|Screen reader on.|Корекција на системското време frame.|Внеси ја моментната година: 2003 spin button."
    # Leaving the field drops its selection untold: nothing but the button is heard.
    "shift+Tab|Потврди ја Годината push button."
    "Tab|Внеси ја моментната година: 2003 spin button."
    # Orca keeps the selection that it read with the focus, and passes over the text
    # changes of a spin button: the end of the selection, told after the removed text,
    # is heard as "Text unselected." Of Qt's own spin box the same is heard at the next
    # key (stock_table).
    "BackSpace|Text unselected."
    "2 0 0 3|"
    "Up|2004"
    "BackSpace BackSpace BackSpace BackSpace|"
    "Tab|Упатство read only text.|Некои 486-ки и постари компјутери не "
    "Tab|Потврди ја Годината push button."
    # The empty field has no value, which Qt's bridge gives as 0, and no step: Orca says
    # no number for it.
    "space|Внеси ја моментната година: spin button."
    "a|"
    "2 0 1 2|"
    "Tab|Упатство read only text.|Некои 486-ки и постари компјутери не "
    "Tab|Потврди ја Годината push button."
)

# Orca on the test's own buses, speaking through speech-dispatcher's generic module into the
# file $work/spoken (no audio is played; ALSA's default device is a null one).
start_orca() {
    command -v orca >/dev/null || { echo "SKIP: Orca is not installed"; exit 77; }
    # The tables hold what Orca 43 says: other versions word and order it otherwise.
    local version
    version=$(orca --version 2>/dev/null | sed -n '1s/^[^0-9]*\([0-9][0-9]*\).*/\1/p')
    [ "$version" = 43 ] || { echo "SKIP: the tables hold what Orca 43 says; this is Orca ${version:-of unknown version}"; exit 77; }
    local speechd=$XDG_CONFIG_HOME/speech-dispatcher
    mkdir -p "$speechd/modules" "$HOME/.local/share/orca"
    : >"$work/spoken"
    printf 'pcm.!default {\n    type null\n}\n' >"$HOME/.asoundrc"
    cat >"$speechd/speechd.conf" <<CONF
AddModule "file" "sd_generic" "file.conf"
DefaultModule file
AudioOutputMethod "alsa"
DisableAutoSpawn
CONF
    cat >"$speechd/modules/file.conf" <<CONF
GenericExecuteSynth "printf '%s\\\\n' \\'\$DATA\\' >>$work/spoken"
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "MALE1" "en"
CONF
    cat >"$HOME/.local/share/orca/user-settings.conf" <<CONF
{"general": {"enableKeyEcho": false},
 "profiles": {"default": {"profile": ["Default", "default"], "enableKeyEcho": false}},
 "pronunciations": {}, "keybindings": {}}
CONF
    # Started here rather than by Orca (which may not start it), so that it ends with the test.
    speech-dispatcher --run-single --timeout 0 >"$work/speechd.log" 2>&1 &
    pids+=($!)
    eventually 'test -S "$XDG_RUNTIME_DIR/speech-dispatcher/speechd.sock"' ||
        fail "speech-dispatcher did not start: $(cat "$work/speechd.log")"
    # Orca will not start beside another process named orca of the same user, which it
    # looks for with pgrep: it runs in a PID namespace of its own, where the processes it
    # sees are its own, and where it ends with the namespace when the test ends. Its own
    # pid is the one waited for, never another Orca's.
    local isolated
    isolated=$(own_pid_namespace) || { echo "SKIP: no PID namespace can be made for Orca: $isolated"; exit 77; }
    # shellcheck disable=SC2086 # the namespace's options, a word each
    unshare $isolated orca >"$work/orca.log" 2>&1 &
    orca_pid=$!
    pids+=("$orca_pid")
    wait_for_speech 1 || fail "Orca does not speak: $(tail -n 5 "$work/orca.log")"
}

# The options of unshare that make a PID namespace (with its own /proc) that ends with
# unshare: as the user where the user may, else in a user namespace of its own; or, on
# failure, why not.
own_pid_namespace() {
    local options="--pid --fork --mount-proc --kill-child" why
    if why=$(unshare $options true 2>&1); then
        echo "$options"
    elif why=$(unshare --user --map-root-user $options true 2>&1); then
        echo "--user --map-root-user $options"
    else
        echo "$why"
        return 1
    fi
}

# wait_for_line TEXT N FROM: waits until the line TEXT was heard N times after the first
# FROM lines, for at most a minute; returns 1 when it was not, or when Orca ended.
wait_for_line() {
    local tries=1200
    until [ "$(tail -n +"$(($3 + 1))" "$work/spoken" | grep -cxF -- "$1")" -ge "$2" ]; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] && kill -0 "$orca_pid" 2>/dev/null || return 1
        sleep 0.05
    done
}

# wait_for_speech N: waits until N lines are spoken, for at most a minute (Orca is slow
# on a busy machine); returns 1 when they were not, or when Orca ended.
wait_for_speech() {
    local tries=1200
    until [ "$(wc -l <"$work/spoken")" -ge "$1" ]; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] && kill -0 "$orca_pid" 2>/dev/null || return 1
        sleep 0.05
    done
}

# The same steps for Qt's own spin box and a button: leaving it is not heard, and
# Backspace over its selected text is heard at the next key. Its edit, which is not the
# object that a reader follows, tells the end of the selection; the spin box's caret,
# moved by the typed digit, then shows Orca that the selection it read with the focus
# is gone.
# shellcheck disable=SC2034 # read through hear's name reference
stock_table=(
    "start|Screen reader on.|Stock.|Year 2003 spin button."
    "shift+Tab|Done push button."
    "Tab|Year 2003 spin button."
    "BackSpace|"
    "2|Text unselected."
    "0 0 3|"
    "Tab|Done push button."
)

# hear TABLE: runs the steps of the table (an array's name), a row each; sets expected
# to the lines that they must bring.
hear() {
    local -n table=$1
    local row keys step
    expected=()
    for row in "${table[@]}"; do
        keys=${row%%|*}
        if [ "$keys" = start ]; then start_program && activate_window; else xdotool key --delay 50 $keys; fi
        IFS='|' read -r -a step <<<"${row#*|}"
        expected+=("${step[@]}")
        wait_for_speech ${#expected[@]} || true
    done
}

# heard_as_expected: what Orca said, its first lines against expected.
heard_as_expected() {
    local said=()
    mapfile -t -n "${#expected[@]}" said <"$work/spoken"
    [ "$(printf '%s\n' "${said[@]}")" = "$(printf '%s\n' "${expected[@]}")" ] ||
        fail "Orca said:$(printf '\n  %s' "${said[@]}")$(printf '\nexpected:')$(printf '\n  %s' "${expected[@]}")"
}

screen_reader() {
    # Beside another process named orca of the same user, as where the user runs Orca:
    # the test's own Orca starts all the same, and the other is left alone.
    cp "$(command -v sleep)" "$work/orca"
    "$work/orca" 600 &
    local other_orca=$!
    pids+=("$other_orca")
    start_orca
    local expected said=()
    hear orca_table
    # Flat review of the window, up to its top and down again, and the line under review
    # once more: only what the window shows is heard, in reading order. The field's and
    # the button's rows are last; none of the memo's lines that are scrolled out of view
    # is heard between or after them. Orca leaves out of a review an object whose answer
    # it waited for in vain, as on a machine busy with other tests: a review that misses
    # a row is made again, three times at most.
    local heard review=() line tries
    local shown_last=("$field_row" "$button" "$button")
    for tries in 1 2 3; do
        heard=$(wc -l <"$work/spoken")
        # shellcheck disable=SC2046 # a key a word
        xdotool key --delay 50 $(printf 'KP_Home %.0s' {1..30}) $(printf 'KP_Page_Up %.0s' {1..30}) KP_Up
        wait_for_line "$button" 2 "$heard" || true
        mapfile -t -s "$heard" said <"$work/spoken"
        review=()
        for line in "${said[@]}"; do [ -z "$line" ] || review+=("$line"); done
        [ "$(printf '%s\n' "${review[@]: -3}")" = "$(printf '%s\n' "${shown_last[@]}")" ] &&
            holds "$(printf '%s\n' "${review[@]}")" "${memo_first_line% }" && break
        echo "flat review $tries heard:$(printf '\n  %s' "${review[@]}")"
        [ "$tries" -lt 3 ] || fail "no flat review heard only the window's rows in order"
    done
    xdotool key space
    wait_for_exit
    file_is "$settings" '[SystemTime]\nYear=2012\n' || fail "stored: $(cat -A "$settings")"
    kill -0 "$other_orca" || fail "the other process named orca was ended"
    heard_as_expected
}

case $case_name in
tree | tree_mac_font)
    start_program
    activate_window
    client check-active-tree
    client check-editing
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
screen_reader)
    screen_reader
    ;;
screen_reader_stock)
    start_orca
    hear stock_table
    xdotool key space
    wait_for_exit
    heard_as_expected
    ;;
*)
    fail "no case $case_name"
    ;;
esac
echo "PASS: $case_name"
