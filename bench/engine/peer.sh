#!/usr/bin/env bash
# The ffmpeg peer of engine_bench on the same fixture: each picture decoded and scaled once, looped, moved by
# zoompan, joined by xfade, the music faded by afade; WMV2 4 Mb/s + WMA2 128 kb/s in ASF at 1280x720, 25 fps,
# GOP 50, as our wmf.encoder. The filter graph comes from `engine_bench --make-fixture DIR` (DIR/peer.filter).
#   bash bench/engine/peer.sh DIR OUT            one run
#   PEER_RUNS=5 bash bench/engine/peer.sh DIR OUT one warm-up, then PEER_RUNS timed runs (wall, CPU, peak RSS)
# Prefix with `taskset -c 0-1` for the two-core figures.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: peer.sh DIR OUT" >&2
    exit 2
fi
dir="$1"
out="$2"
if ! command -v ffmpeg >/dev/null; then
    echo "peer.sh needs the ffmpeg command-line tool: apt-get install -y ffmpeg" >&2
    exit 2
fi
if [ ! -f "$dir/peer.filter" ]; then
    echo "no $dir/peer.filter: make the fixture first with build/bin/engine_bench --make-fixture $dir" >&2
    exit 2
fi
inputs=()
for k in 0 1 2 3 4 5 6 7 8 9; do
    inputs+=(-i "$dir/p$k.jpg")
done
inputs+=(-i "$dir/music.wav")
run() {
    /usr/bin/time -f "wall %e s, user %U s, sys %S s, peak rss %M KiB" \
        ffmpeg -hide_banner -loglevel error -y "${inputs[@]}" -filter_complex_script "$dir/peer.filter" \
        -map "[vout]" -map "[aout]" -c:v wmv2 -b:v 4096k -maxrate 6144k -bufsize 6144k -g 50 -r 25 \
        -c:a wmav2 -b:a 128k -ar 44100 -ac 2 -f asf "$out"
}
runs="${PEER_RUNS:-1}"
if [ "$runs" -gt 1 ]; then
    run 2>/dev/null # warm-up
fi
for _ in $(seq "$runs"); do
    run
done
