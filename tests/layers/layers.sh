#!/usr/bin/env bash
# The one-way layers, proven in one build of every include probe.
#
# Usage: layers.sh build LOG CMAKE BUILD_DIR TARGET KEEP_GOING...
#          builds the target that holds every probe, going on past the probes that fail
#          to compile, with its output in LOG
#        layers.sh check LOG PROBE_SOURCE HEADER ok|refused OBJECT
#          whether the probe compiled in that build, or failed for the missing header
set -euo pipefail

case $1 in
build)
    log=$2 cmake=$3 build_dir=$4 target=$5
    shift 5
    # The probes that are refused fail the build; each probe's outcome is checked on its own.
    "$cmake" --build "$build_dir" --target "$target" -- "$@" >"$log" 2>&1 || true
    ;;
check)
    log=$2 source=$3 header=$4 outcome=$5 object=$6
    # A compiler's diagnostic names the probe's source first; every probe has its own.
    said=$(grep -F "$source:" "$log" || true)
    if [ "$outcome" = ok ]; then
        [ -z "$said" ] && [ -e "$object" ] || { echo "FAIL: $header did not compile: $said"; exit 1; }
    else
        [[ $said == *"$header: No such file or directory"* ]] ||
            { echo "FAIL: $header was not refused: ${said:-it compiled}"; exit 1; }
    fi
    echo "PASS: $header $outcome"
    ;;
esac
