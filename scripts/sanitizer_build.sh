#!/usr/bin/env bash
# The sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer, by clang), shared by sanitize.sh and fuzz.sh:
# its libraries also carry libFuzzer's coverage hooks, so the same objects serve the tests that run under the
# sanitizers and the fuzz targets. And the ThreadSanitizer build (gcc) that sanitize.sh runs as well. Sourced, it names
# both builds' folders and gives their configure and build steps; run, it builds both (see the end).

lumetta_sanitizer_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
LUMETTA_SANITIZER_BUILD="${LUMETTA_BUILD:-$lumetta_sanitizer_root/build}-asan"

# The long encodes that check sizes and bit rates (two-pass WMV at 720p, M2TS with LPCM, the second-pass rate cases)
# run only in the main build: the shorter encodes take this build through the same code. This build runs a process
# per suite; these cases get tests of their own, so that they can be left out by name.
LUMETTA_SANITIZER_LONG_ENCODES='(WindowsMediaInTwoPassesAt720p|TwoPassesWithMusic720|VideoAndLpcmProbeAsBluRayStreams|FormatsRate\.SecondPassHoldsTheTarget)'

# What the runs that look for leaks add to ASAN_OPTIONS. This clang's leak checker takes a dynamic TLS block that
# malloc placed 16 bytes past a page boundary for one of glibc 2.19's, reads the allocator's chunk header before it as
# that glibc's block header, and scans from the small number it finds there: its own thread then stops on a
# segmentation fault at the process's exit, after every test passed. Where a block lands depends only on how many small
# allocations came before it (in the engine's tests, the block libgnutls's destructor asks for at exit), so any input
# or test could move one there. The blocks are the loader's heap allocations, which the checker scans anyway; only
# its own guess at them is turned off.
LUMETTA_SANITIZER_LEAK_OPTIONS="detect_leaks=1:intercept_tls_get_addr=0"

# Configures a build folder with these arguments, unless it was configured with the same ones before: sanitize.sh and
# fuzz.sh each ask for their builds, and the build step configures again by itself when a CMakeLists.txt changes.
lumetta_configure_folder()
{
    local folder="$1" arguments
    shift
    arguments="$*"
    if [ -f "$folder/build.ninja" ] && [ "$(cat "$folder/configured-with" 2>/dev/null)" = "$arguments" ]; then
        return 0
    fi
    cmake -S "$lumetta_sanitizer_root" -B "$folder" -G Ninja "$@" >/dev/null
    printf '%s' "$arguments" >"$folder/configured-with"
}

lumetta_configure_sanitizer_build()
{
    # A folder configured for another compiler (an older gcc sanitizer build) is made afresh.
    local cache="$LUMETTA_SANITIZER_BUILD/CMakeCache.txt"
    if [ -f "$cache" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-14$' "$cache"; then
        rm -rf "$LUMETTA_SANITIZER_BUILD"
    fi
    CC=clang-14 CXX=clang++-14 lumetta_configure_folder "$LUMETTA_SANITIZER_BUILD" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMETTA_SANITIZE=ON -DLUMETTA_FUZZ=ON -DLUMETTA_ENGINE_ONLY=OFF \
        -DLUMETTA_OWN_PROCESS_CASES="$LUMETTA_SANITIZER_LONG_ENCODES"
}

# Builds the named targets (all when none: every test program sanitize.sh runs and every fuzz target with its seeds).
# The build runs its own tools (package writers), which keep the toolkit's caches for the life of the process: leaks
# are not looked for in them.
lumetta_build_sanitizer_build()
{
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    ASAN_OPTIONS="detect_leaks=0" cmake --build "$LUMETTA_SANITIZER_BUILD" --parallel "$(nproc)" "${targets[@]}"
}

# The ThreadSanitizer build (gcc): the media-graph library, the engine's render pool, extractors, source nodes and
# encode and decode tests, and the framework's threaded parts. Only the test programs named here and what they link are
# built. Its cases that run alone keep processes of their own (see sanitize.sh).
LUMETTA_THREAD_SANITIZER_BUILD="${LUMETTA_BUILD:-$lumetta_sanitizer_root/build}-tsan"
LUMETTA_THREAD_SANITIZER_LONG='(TwoPassesWithMusic720|FromAMovingHighEntropySource|VideoExtractor\.TenSeconds|VideoExtractor\.SeekRewind|KestrelMediaInfo\.HdClip)'
LUMETTA_THREAD_SANITIZER_TARGETS=(zvk_nvx_tests engine_media_tests engine_render_tests zvk_ffmpeg05_host_tests
    zvk_wmf_host_tests kestrelplugin_host_tests framework_core_tests framework_platform_tests)

lumetta_configure_thread_sanitizer_build()
{
    local own="(M2tsOutput\.AnAbort|VideoSource\.SharedDecoder)|$LUMETTA_THREAD_SANITIZER_LONG"
    lumetta_configure_folder "$LUMETTA_THREAD_SANITIZER_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DLUMETTA_ENGINE_ONLY=OFF -DLUMETTA_SUITE_PROCESSES=ON -DLUMETTA_OWN_PROCESS_CASES="$own" \
        -DCMAKE_C_FLAGS=-fsanitize=thread -DCMAKE_CXX_FLAGS=-fsanitize=thread \
        -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=thread \
        -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=thread
}

lumetta_build_thread_sanitizer_build()
{
    cmake --build "$LUMETTA_THREAD_SANITIZER_BUILD" --parallel "$(nproc)" --target "${LUMETTA_THREAD_SANITIZER_TARGETS[@]}"
}

# Run as a program, this configures and builds both sanitizer builds: the test command starts it beside the main
# build's tests. The two configure steps, one process each, run side by side; the builds, which take every core, one
# after the other.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
    set -euo pipefail
    lumetta_configure_sanitizer_build &
    address=$!
    lumetta_configure_thread_sanitizer_build
    wait $address
    lumetta_build_sanitizer_build
    lumetta_build_thread_sanitizer_build
fi
