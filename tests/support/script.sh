# Sourced by the test scripts: failing with a message, bounded waits, and the background
# processes that a test starts, which end with it.

. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/processes.sh"

# fail MESSAGE: ends the test as failed, saying why.
fail() { echo "FAIL: $*" >&2; exit 1; }

# The background processes that the test started; stop_started ends them and waits.
pids=()
stop_started() {
    stop_processes "${pids[@]}"
    pids=()
}

# make_work: makes the test's own directory, work; when the script ends, the processes
# that the test started and its private display are ended and the directory is removed.
# A command that fails is named with its line.
make_work() {
    work=$(mktemp -d)
    trap 'stop_started; stop_private_display; rm -rf "$work"' EXIT
    trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR
}

# eventually CONDITION [SECONDS]: evaluates the condition, a shell command given as one
# string, until it holds, for at most about SECONDS seconds (30 unless given: a machine
# busy with other tests can be slow to show a window); returns 1 when it never did.
eventually() {
    local tries=$((${2:-30} * 20))
    until eval "$1" >/dev/null 2>&1; do
        tries=$((tries - 1))
        [ $tries -gt 0 ] || return 1
        sleep 0.05
    done
}

# The first line of a text. (Piping a command into head, or into grep -q, can fail
# under pipefail when the reader ends before the writer; so output is taken first.)
first_line() { echo "${1%%$'\n'*}"; }

# Whether a text holds a string: "holds TEXT STRING".
holds() { [[ $1 == *"$2"* ]]; }

# Whether a file holds exactly the text, byte for byte, printf's escapes taken ("\n" is
# a line end): "file_is FILE TEXT".
file_is() { cmp -s "$1" <(printf '%b' "$2"); }

# wait_for_exit: waits about 30 seconds at most for the program $pid to end, and sets
# code to its exit code.
wait_for_exit() {
    eventually '! kill -0 "$pid"' || fail "the program did not end"
    code=0
    wait "$pid" || code=$?
}

# On the private X server; what these keep goes into $work.

# set_clipboard TEXT [SELECTION]: puts the text on the clipboard (or on the primary
# selection, which the middle button pastes), owned by an xclip in the background until
# the program takes it over.
set_clipboard() {
    local wanted=$1 selection=${2:-clipboard}
    printf '%s' "$1" | xclip -selection "$selection" -i -quiet >>"$work/xclip.log" 2>&1 &
    pids+=($!)
    eventually 'test "$(timeout 5 xclip -selection "$selection" -o 2>>"$work/xclip.log")" = "$wanted"' ||
        fail "the $selection could not be set: $(cat "$work/xclip.log")"
}

# clear_clipboard: puts a marker of its own on the clipboard, kept in marker.
clear_clipboard() {
    marker="marker-$RANDOM$RANDOM"
    set_clipboard "$marker"
}

# selected_text: prints what the focused control holds selected, copied with Ctrl+C and
# read back (the marker when nothing was copied).
selected_text() {
    xdotool key --clearmodifiers ctrl+c
    eventually 'test "$(timeout 5 xclip -selection clipboard -o 2>/dev/null)" != "$marker"' || true
    timeout 5 xclip -selection clipboard -o 2>/dev/null || true
}

# field_text: prints the focused field's whole text, selected with Ctrl+A and copied.
field_text() {
    xdotool key --clearmodifiers ctrl+a
    clear_clipboard
    selected_text
}

# start_bell_watch BELL_WATCH: listens for the X server's bells with the given program;
# bells then prints how many have rung.
start_bell_watch() {
    "$1" >"$work/bells" 2>"$work/bell_watch.err" &
    pids+=($!)
    eventually 'grep -q "^ready$" "$work/bells"' || fail "bell_watch: $(cat "$work/bell_watch.err")"
}
bells() { grep -c '^bell$' "$work/bells" || true; }
