#!/usr/bin/env bash
# The program and its GUI tests on Wayland: on a headless weston that the test starts,
# with no X server. A headless compositor has no seat (no keyboard, no pointer, no
# clipboard) and no xdotool; the program is read and its window closed over the AT-SPI
# bus, through the confirm button's action, which works on every platform.
#
# Usage: wayland.sh CASE PROGRAM
#   program    the real program: its window appears, is read, and closes with exit code 0
#   gui_tests  PROGRAM is a GUI test binary, run on the wayland platform
#   event_sound  PROGRAM is the GUI test binary: a refused key and a refused confirmation
#              each play the desktop's bell sound once at a real sound server
#   late_frame_callbacks PROGRAM LIBRARY
#              as gui_tests, with LIBRARY preloaded, which makes each frame callback that Qt's
#              frame thread destroys late: a window hidden or deleted while its frame is
#              being delivered then crashes the tests
set -eEuo pipefail

here=$(dirname "$0")
. "$here/own_buses.sh"
. "$here/../support/script.sh"
. "$here/sound_server.sh"

case_name=$1
program=$2

work=$BUS_TEST_WORK
trap stop_started EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

export XDG_CONFIG_HOME="$work/config"
mkdir -p "$XDG_CONFIG_HOME"
settings="$XDG_CONFIG_HOME/SysTime.ini"
unset DISPLAY XDG_DATA_HOME

# weston runs as root too; its socket goes into the test's own runtime directory.
command -v weston >/dev/null || { echo "SKIP: weston is not installed"; exit 77; }
weston --backend=headless-backend.so --socket=systime-test --no-config --idle-time=0 \
    >"$work/weston.log" 2>&1 &
pids+=($!)
for ((tries = 100; tries > 0; tries--)); do
    [ -S "$XDG_RUNTIME_DIR/systime-test" ] && break
    kill -0 "${pids[-1]}" 2>/dev/null || fail "weston ended: $(cat "$work/weston.log")"
    sleep 0.1
done
[ -S "$XDG_RUNTIME_DIR/systime-test" ] || fail "weston did not start: $(cat "$work/weston.log")"
export WAYLAND_DISPLAY=systime-test QT_QPA_PLATFORM=wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
# The widgets draw into shared memory. No EGL client buffers, which a headless
# compositor cannot use anyway (and whose driver leaks at exit under the sanitizers):
# Qt warns that it finds no integration "none" and keeps to shared memory.
export QT_WAYLAND_CLIENT_BUFFER_INTEGRATION=none

case $case_name in
program)
    "$program" 2>"$work/stderr" &
    pid=$!
    pids+=("$pid")
    "${PYTHON3:-python3}" "$here/atspi_client.py" check-tree
    "${PYTHON3:-python3}" "$here/atspi_client.py" check-client-size
    "${PYTHON3:-python3}" "$here/atspi_client.py" press-confirm
    wait_for_exit
    [ $code -eq 0 ] || fail "exit code $code: $(cat "$work/stderr")"
    file_is "$settings" '[SystemTime]\nYear=2003\n' || fail "stored: $(cat -A "$settings")"
    ;;
gui_tests | late_frame_callbacks)
    preload=
    [ "$case_name" = gui_tests ] || preload=$3
    # The tests make the shown window active themselves, as a compositor with a keyboard
    # would; Qt's Wayland text input would then look for the missing seat, so the plain
    # compose input method stands in for it.
    # Under the sanitizers leaks are not looked for here: Qt's Wayland clipboard keeps the
    # selection that a field gives it when the compositor has no seat. The offscreen run
    # of the same tests looks for them.
    # The beep's sound goes to no sound server: none listens here.
    # A preloaded library comes before the sanitizers' run-time, which they accept when told.
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0:verify_asan_link_order=0" \
        LD_PRELOAD="$preload" QT_IM_MODULE=compose PULSE_SERVER="unix:$work/no-sound-server" \
        CANBERRA_DRIVER=pulse "$program" >"$work/tests.log" 2>&1 ||
        fail "the tests failed: $(cat "$work/tests.log")"
    grep -q '^\[  PASSED  \] ' "$work/tests.log" || fail "no test ran: $(cat "$work/tests.log")"
    grep '^\[  SKIPPED \] [A-Za-z]' "$work/tests.log" || true
    ;;
event_sound)
    start_sound_server
    # Each case refuses once; the program has played what it plays once it has ended.
    for refusal in Table/FieldBehaviour.LeavesTheExpectedText/letter_is_refused \
        Table/RefusedConfirmation.StoresNothingBeepsAndSelectsTheText/emptied; do
        before=$(sounds_played)
        ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" QT_IM_MODULE=compose CANBERRA_DRIVER=pulse \
            "$program" --gtest_filter="$refusal" >"$work/tests.log" 2>&1 ||
            fail "$refusal failed: $(cat "$work/tests.log")"
        grep -q '^\[  PASSED  \] 1 test' "$work/tests.log" || fail "$refusal did not run: $(cat "$work/tests.log")"
        sound_fence
        [ "$(sounds_played)" -eq $((before + 1)) ] ||
            fail "$refusal played $(($(sounds_played) - before)) sounds: $(cat "$work/sound-events")"
    done
    ;;
*)
    fail "no case $case_name"
    ;;
esac
echo "PASS: $case_name"
