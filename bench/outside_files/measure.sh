#!/usr/bin/env bash
# Runs outside_files_bench of a build for every crafted file through every way in it goes by, one program start each,
# under a virtual X server; prints one line per run. A run that has not ended after LUMETTA_BENCH_TIMEOUT seconds
# (600 by default) is stopped and said so.
#   bench/outside_files/measure.sh <build folder> [<folder for the crafted files>]
set -uo pipefail
build="${1:?build folder}"
files="${2:-$(mktemp -d)}"
timeout="${LUMETTA_BENCH_TIMEOUT:-600}"
bench="$build/bin/outside_files_bench"
mkdir -p "$files"
if [ ! -f "$files/square.png" ]; then
    "$bench" --write "$files" "$build/bin/themes/menu/simplemenu_buttons.grskn" || exit 1
fi
run() {
    local kind="$1" file="$2" work
    work="$(mktemp -d)"
    TMPDIR="$work" timeout --kill-after=10 "$timeout" \
        xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$bench" "$kind" "$file" 2>/dev/null |
        grep -E "^$kind " || echo "$kind $(basename "$file"): no result within $timeout s"
    rm -rf "$work"
}
for picture in square.png vast.png frames-1000x1000.gif frames-3000x1000.gif; do
    for kind in tracklist editor preview acquire credits engine; do
        run "$kind" "$files/$picture"
    done
done
run theme "$files/thumbnails.medtheme"
run theme "$files/repeated.medtheme"
run theme "$files/entities.medtheme"
run menutheme "$files/repeated.medtheme"
run menutheme "$files/entities.medtheme"
run skin "$files/crafted.grskn"
