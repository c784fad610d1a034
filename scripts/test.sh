#!/usr/bin/env bash
# Builds everything and runs all tests. Tests run with a private HOME and XDG folders, the null
# audio device, and the window tests under a virtual X server.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
# Each phase says when it starts, so that a slow run shows where its time went.
phase() { printf '== %s at %d s\n' "$1" "$SECONDS"; }
# The build folders and the tests' files take about 5 GB; a full disk shows up later as a linker's bus error or a
# test's cut file, so it is said first.
free_gb=$(( $(df --output=avail -k "$LUMETTA_ROOT" | tail -n 1) / 1048576 ))
printf '== %d GB free where the trees are built\n' "$free_gb"
if [ "$free_gb" -lt 8 ]; then
    echo "warning: the test command needs about 8 GB of free disk space; builds and tests may fail for the want of it" >&2
fi
lumetta_configure RelWithDebInfo
phase build
lumetta_build

jobs="$(nproc)"
cd "$LUMETTA_BUILD"
status=0
# The sanitizer builds go on beside the tests, the window tests and the start, at the lowest priority: they take only
# the time the tests leave, and a busy machine holds the tests no longer than before.
sanitizer_builds_log="$LUMETTA_BUILD/sanitizer-builds.log"
sanitizer_builds_start=$SECONDS
(
    result=0
    nice -n 19 "$LUMETTA_ROOT/scripts/sanitizer_build.sh" >"$sanitizer_builds_log" 2>&1 || result=$?
    echo "$SECONDS" >"$sanitizer_builds_log.end"
    exit $result
) &
sanitizer_builds=$!
# Tests labelled "sanitized" run in the sanitizer build below; of them only the long encodes that check sizes and
# bit rates run here (the sanitizer build takes the same code through shorter encodes).
long_encodes='(WindowsMediaInTwoPassesAt720p|TwoPassesWithMusic720|VideoAndLpcmProbeAsBluRayStreams|FormatsRate\.SecondPassHoldsTheTarget)'
phase tests
ctest --output-on-failure --parallel "$jobs" -LE 'gui|sanitized' || status=1
ctest --output-on-failure --parallel "$jobs" -L sanitized -R "$long_encodes" || status=1
phase 'window tests'
if ctest -N -L gui | grep -q 'Total Tests: [1-9]'; then
    # Window tests take turns on their X server (pointer, keyboard and grabs are shared), so they run in shares, each
    # on a virtual X server of its own, side by side.
    shares=$(( jobs + 1 > 6 ? 6 : jobs + 1 ))
    pids=()
    for share in $(seq 1 "$shares"); do
        # A scanner backend that cancels its threads asynchronously can die holding a lock (the program loads the
        # unwinder first, and lets a frame's reader thread end before the read that completes it): a case that still
        # does not end within ten minutes is ended and run once more, instead of holding the run to its limit.
        xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
            ctest --output-on-failure -L gui -I "$share,,$shares" --timeout 600 --repeat after-timeout:2 \
            >"$LUMETTA_BUILD/gui-tests-$share.log" 2>&1 &
        pids+=($!)
        # xvfb-run picks a free display number: starting them apart keeps two from picking the same one.
        sleep 2
    done
    for share in $(seq 1 "$shares"); do
        if ! wait "${pids[$((share - 1))]}"; then
            status=1
            cat "$LUMETTA_BUILD/gui-tests-$share.log"
        else
            grep -E '^(100% tests passed|Total Test time)' "$LUMETTA_BUILD/gui-tests-$share.log" || true
        fi
    done
fi

phase start
# The program as a user starts it, from this tree, until its main window shows.
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$LUMETTA_ROOT/scripts/run_check.sh" || status=1

phase sanitizers
if ! wait $sanitizer_builds; then
    status=1
    tail -n 60 "$sanitizer_builds_log"
fi
printf '== (sanitizer builds from %d s to %d s)\n' "$sanitizer_builds_start" "$(cat "$sanitizer_builds_log.end")"
# The engine's shared objects and tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
if [ -x "$LUMETTA_ROOT/scripts/sanitize.sh" ]; then
    "$LUMETTA_ROOT/scripts/sanitize.sh" || status=1
fi

phase fuzz
# The engine's fuzz targets, each for a bounded time, and a clang build of the engine for them.
if [ -x "$LUMETTA_ROOT/scripts/fuzz.sh" ]; then
    "$LUMETTA_ROOT/scripts/fuzz.sh" || status=1
fi
phase end
exit $status
