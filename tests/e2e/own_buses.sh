# Sourced first by the tests that need buses: runs the sourcing script once more in a
# session bus of its own (dbus-run-session), with a home and a runtime directory of its
# own, so that the buses it starts on demand (the accessibility bus) keep their sockets
# there. In that run BUS_TEST_WORK is the test's directory, removed afterwards. Exits 77
# (skipped) where there is no dbus-run-session.
if [ -z "${BUS_TEST_WORK:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "SKIP: dbus-run-session is not installed"; exit 77; }
    BUS_TEST_WORK=$(mktemp -d)
    trap 'rm -rf "$BUS_TEST_WORK"' EXIT
    mkdir -m 0700 "$BUS_TEST_WORK/runtime"
    mkdir "$BUS_TEST_WORK/home"
    code=0
    BUS_TEST_WORK=$BUS_TEST_WORK HOME="$BUS_TEST_WORK/home" XDG_RUNTIME_DIR="$BUS_TEST_WORK/runtime" \
        dbus-run-session -- "$0" "$@" || code=$?
    exit $code
fi

# The accessibility bus is started on demand through the session bus.
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >"$BUS_TEST_WORK/a11y-bus" 2>&1 ||
    { echo "SKIP: the accessibility bus does not start: $(cat "$BUS_TEST_WORK/a11y-bus")"; exit 77; }
