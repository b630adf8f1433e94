#!/usr/bin/env bash
# The one-way layers, proven in one build of every include probe.
#
# Usage: layers.sh build LOG CMAKE BUILD_DIR TARGET KEEP_GOING OBJECT...
#          builds the target that holds every probe afresh (its objects removed first),
#          going on past the probes that fail to compile (KEEP_GOING, the build tool's
#          options for that), with its output in LOG
#        layers.sh check LOG PROBE_SOURCE HEADER ok|refused OBJECT
#          whether the probe compiled in that build, or failed for the missing header
set -euo pipefail

case $1 in
build)
    log=$2 cmake=$3 build_dir=$4 target=$5 keep_going=$6
    shift 6
    # An object of an earlier build would pass for one that this build made.
    rm -f "$@"
    # The probes that are refused fail the build; each probe's outcome is checked on its own.
    # The options are words of one argument.
    "$cmake" --build "$build_dir" --target "$target" -- $keep_going >"$log" 2>&1 || true
    ;;
check)
    log=$2 source=$3 header=$4 outcome=$5 object=$6
    # A compiler's diagnostic names the probe's source first; every probe has its own.
    said=$(grep -F "$source:" "$log" || true)
    if [ "$outcome" = ok ]; then
        [ -z "$said" ] && [ -e "$object" ] || { echo "FAIL: $header did not compile: $said"; exit 1; }
    else
        [[ $said == *"$header: No such file or directory"* ]] ||
            { echo "FAIL: $header was not refused: ${said:-the build said nothing of it}"; exit 1; }
    fi
    echo "PASS: $header $outcome"
    ;;
esac
