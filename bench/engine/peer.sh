#!/usr/bin/env bash
# The ffmpeg peer of engine_bench on the same fixture: each picture decoded and scaled once, looped, moved by
# zoompan, joined by xfade, the subtitle picture laid over with its alpha fades, the music faded by afade; WMV2
# 4 Mb/s + WMA2 128 kb/s in ASF, 25 fps, GOP 50, as our wmf.encoder. The filter graph and the subtitle picture
# come from `engine_bench --make-fixture DIR [--size WxH]` (DIR/peer.filter, DIR/subtitle.png).
#   bash bench/engine/peer.sh DIR OUT            one run
#   PEER_RUNS=5 bash bench/engine/peer.sh DIR OUT one warm-up, then PEER_RUNS timed runs (wall, CPU, peak RSS)
#   PEER_BARE=1 bash bench/engine/peer.sh DIR OUT untimed (engine_bench --compare measures the process itself)
#   PEER_PASSES=2 ...                             two passes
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
if [ ! -f "$dir/peer.filter" ] || [ ! -f "$dir/p0.jpg" ]; then
    echo "no $dir/peer.filter or p0.jpg: make the fixture first with build/bin/engine_bench --make-fixture $dir" >&2
    exit 2
fi
# The pictures p0.jpg, p1.jpg, ... in order, the music, then the subtitle picture when the show has one.
inputs=()
k=0
while [ -f "$dir/p$k.jpg" ]; do
    inputs+=(-i "$dir/p$k.jpg")
    k=$((k + 1))
done
inputs+=(-i "$dir/music.wav")
if [ -f "$dir/subtitle.png" ]; then
    inputs+=(-loop 1 -framerate 25 -i "$dir/subtitle.png")
fi
# PEER_PASSES=2: two passes, as our two-pass WMV (the filter graph runs twice).
passes="${PEER_PASSES:-1}"
encode() { # encode PASS-ARGS... OUTPUT-ARGS...
    ffmpeg -hide_banner -loglevel error -y "${inputs[@]}" -filter_complex_script "$dir/peer.filter" \
        -map "[vout]" -map "[aout]" -c:v wmv2 -b:v 4096k -maxrate 6144k -bufsize 6144k -g 50 -r 25 \
        -c:a wmav2 -b:a 128k -ar 44100 -ac 2 "$@"
}
once() {
    if [ "$passes" = 2 ]; then
        encode -pass 1 -passlogfile "$out.pass" -f asf /dev/null && encode -pass 2 -passlogfile "$out.pass" -f asf "$out"
    else
        encode -f asf "$out"
    fi
}
if [ "${PEER_BARE:-0}" = 1 ]; then
    once
    exit
fi
run() {
    PEER_BARE=1 /usr/bin/time -f "wall %e s, user %U s, sys %S s, peak rss %M KiB" bash "$0" "$dir" "$out"
}
runs="${PEER_RUNS:-1}"
if [ "$runs" -gt 1 ]; then
    run 2>/dev/null # warm-up
fi
for _ in $(seq "$runs"); do
    run
done
