# Sourced by the tests that listen for event sounds: a real sound server, PulseAudio with a
# null sink, on a socket in $work, and a log of what it plays. Needs script.sh.

# start_sound_server: starts the server, points PULSE_SERVER at it, and subscribes to its
# events. Exits 77 (skipped) where PulseAudio is not installed.
start_sound_server() {
    command -v pulseaudio >/dev/null && command -v pactl >/dev/null ||
        { echo "SKIP: PulseAudio is not installed"; exit 77; }
    export PULSE_SERVER="unix:$work/pulse-native"
    mkdir -m 0700 "$work/pulse-runtime"
    XDG_RUNTIME_DIR="$work/pulse-runtime" pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no -L module-null-sink \
        -L "module-native-protocol-unix socket=$work/pulse-native auth-anonymous=1" >"$work/pulse.log" 2>&1 &
    pids+=($!)
    eventually 'pactl info' || fail "PulseAudio did not start: $(cat "$work/pulse.log")"
    pactl subscribe >"$work/sound-events" 2>&1 &
    pids+=($!)
    sound_fence
}

# sound_fence: loads a module and waits for the subscription to report it; what was
# played before has been reported then. The first may be loaded before the subscription
# listens: a module that goes unreported for a second is followed by another, for at
# most a minute.
sound_fence() {
    local module tries checks
    for ((tries = 60; tries > 0; tries--)); do
        module=$(pactl load-module module-null-sink sink_name="fence$RANDOM")
        for ((checks = 20; checks > 0; checks--)); do
            grep -q "Event 'new' on module #$module\$" "$work/sound-events" && return 0
            sleep 0.05
        done
    done
    fail "the sound server's events are not reported: $(cat "$work/sound-events")"
}

# sounds_played: how many sounds the server has been given to play (its new sink inputs).
sounds_played() { grep -c "Event 'new' on sink-input" "$work/sound-events" || true; }
