#!/usr/bin/env bash
# Starts the program as a user does (scripts/run.sh) on the current X display with private home, settings, state,
# runtime and work folders and the null audio device; succeeds when its main window appears within 120 s and the
# program is still running then. The program is ended with SIGTERM afterwards.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
folders="$(mktemp -d)"
trap 'rm -rf "$folders"' EXIT
mkdir -p "$folders"/{home,config,state,data,cache,tmp}
mkdir -m 0700 "$folders/runtime"
HOME="$folders/home" XDG_CONFIG_HOME="$folders/config" XDG_STATE_HOME="$folders/state" \
    XDG_DATA_HOME="$folders/data" XDG_CACHE_HOME="$folders/cache" XDG_RUNTIME_DIR="$folders/runtime" \
    TMPDIR="$folders/tmp" LUMETTA_AUDIO_DEVICE=null \
    bash "$root/scripts/run.sh" >"$folders/run.log" 2>&1 &
pid=$!
status=1
for _ in $(seq 1 120); do
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "run_check: the program ended before its main window appeared" >&2
        break
    fi
    if xwininfo -root -tree 2>/dev/null | grep -q '^ *0x[0-9a-f]* "Tarvolen Lumetta 2013'; then
        sleep 2
        if kill -0 "$pid" 2>/dev/null; then
            status=0
            echo "run_check: the main window appeared and the program runs"
        else
            echo "run_check: the program ended right after its main window appeared" >&2
        fi
        break
    fi
    sleep 1
done
[ $status -eq 0 ] || [ ! -d /proc/$pid ] || echo "run_check: no main window within 120 s" >&2
kill -TERM "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
[ $status -eq 0 ] || tail -20 "$folders/run.log" >&2
exit $status
