#!/usr/bin/env bash
# Every library and its tests once more under AddressSanitizer and UndefinedBehaviorSanitizer (window
# tests aside), in the sanitizer build that fuzz.sh shares (scripts/sanitizer_build.sh); then the media-graph
# library, the engine's encode and decode tests and the framework's threaded parts under ThreadSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/sanitizer_build.sh"
build="$LUMETTA_SANITIZER_BUILD"
long_encodes="$LUMETTA_SANITIZER_LONG_ENCODES"
lumetta_configure_sanitizer_build
lumetta_build_sanitizer_build
echo "== sanitizer tests at $SECONDS s"

# Stop at the first report so a finding fails its test instead of scrolling past.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:$LUMETTA_SANITIZER_LEAK_OPTIONS:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
status=0
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)" -LE gui \
    -E "$long_encodes" \
    || status=1

# ThreadSanitizer: the media-graph library's thread-safe part, the engine's render pool, its extractors (render-ahead
# coordinators, interrupts, shut-down while the pool renders) and source nodes, the shared clip decoder, and its encode
# and decode tests (codec threads, FFmpeg's frame threads, media information, an abort while codec threads run). FFmpeg is not
# instrumented: see the suppressions file. The threads are the same at any picture size and length, so the long
# cases that check sizes and bit rates (two-pass WMV at 720p, 9 s moving MPEG-2, the second-pass rate checks) and
# the media information of a 10 s HD clip (most of it the clip's writing) run only in the build above, which keeps
# this part to minutes on two cores.
echo "== thread sanitizer build at $SECONDS s"
tsan="$LUMETTA_THREAD_SANITIZER_BUILD"
tsan_engine='^(Nvx|EngineAbi|MediaDecoder|FfmpegEncode|FfmpegConverters|Graphs/WmfEncode|KestrelMediaInfo|GrabberDecoder|All/Formats\.|M2tsOutput\.AnAbort|RenderPool|Compositor|VideoSource\.SharedDecoder|VideoExtractor|AudioExtractor|SourceNodes)'
lumetta_configure_thread_sanitizer_build
lumetta_build_thread_sanitizer_build
echo "== thread sanitizer tests at $SECONDS s"
export TSAN_OPTIONS="halt_on_error=1:suppressions=$root/engine/tests/tsan.supp"
ctest --test-dir "$tsan" --output-on-failure --parallel "$(nproc)" \
    -R "$tsan_engine" -E "$LUMETTA_THREAD_SANITIZER_LONG" \
    || status=1

# The framework's threaded parts (singletons, locks, threads, pipes, audio, the network) under ThreadSanitizer as well.
ctest --test-dir "$tsan" --output-on-failure --parallel "$(nproc)" \
    -R '^(Singleton|Mutex|Signal|Thread|ThreadManager|ThreadDeathTest|ThreadLocalStorageTest|Pipe|Audio|NullAudio|AlsaAudio|WaveDevice|Net|Http)' \
    -E '^(AudioMixer|AudioExtractor)\.' || status=1
exit $status
