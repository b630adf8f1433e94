# Sourced by the test scripts: failing with a message, bounded waits, and the background
# processes that a test starts, which end with it.

# fail MESSAGE: ends the test as failed, saying why.
fail() { echo "FAIL: $*" >&2; exit 1; }

# The background processes that the test started; stop_started ends them and waits.
pids=()
stop_started() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    pids=()
}

# eventually CONDITION: evaluates the condition, a shell command given as one string,
# until it holds, for at most about ten seconds; returns 1 when it never did.
eventually() {
    local tries=200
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

# wait_for_exit: waits about ten seconds at most for the program $pid to end, and sets
# code to its exit code.
wait_for_exit() {
    eventually '! kill -0 "$pid"' || fail "the program did not end"
    code=0
    wait "$pid" || code=$?
}
