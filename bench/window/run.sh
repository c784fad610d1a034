#!/usr/bin/env bash
# Runs window_bench (built in the build folder's bin) on a virtual X server of its own; the arguments go to it,
# for instance: bench/window/run.sh --runs 5 --cores both
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
bench="${LUMETTA_BUILD:-$root/build}/bin/window_bench"
[ -x "$bench" ] || { echo "build the target window_bench first" >&2; exit 1; }
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$bench" "$@"
