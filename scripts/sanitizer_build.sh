#!/usr/bin/env bash
# The sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer, by clang), shared by sanitize.sh and fuzz.sh:
# its libraries also carry libFuzzer's coverage hooks, so the same objects serve the tests that run under the
# sanitizers and the fuzz targets. Sourced; sets LUMETTA_SANITIZER_BUILD and configures it.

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

lumetta_configure_sanitizer_build()
{
    # A folder configured for another compiler (an older gcc sanitizer build) is made afresh.
    local cache="$LUMETTA_SANITIZER_BUILD/CMakeCache.txt"
    if [ -f "$cache" ] && ! grep -q '^CMAKE_CXX_COMPILER:[A-Z]*=.*clang++-14$' "$cache"; then
        rm -rf "$LUMETTA_SANITIZER_BUILD"
    fi
    CC=clang-14 CXX=clang++-14 cmake -S "$lumetta_sanitizer_root" -B "$LUMETTA_SANITIZER_BUILD" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMETTA_SANITIZE=ON -DLUMETTA_FUZZ=ON -DLUMETTA_ENGINE_ONLY=OFF \
        -DLUMETTA_OWN_PROCESS_CASES="$LUMETTA_SANITIZER_LONG_ENCODES" >/dev/null
}

# Builds the named targets (all when none). The build runs its own tools (package and art writers), which keep
# the toolkit's caches for the life of the process: leaks are not looked for in them.
lumetta_build_sanitizer_build()
{
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    ASAN_OPTIONS="detect_leaks=0" cmake --build "$LUMETTA_SANITIZER_BUILD" --parallel "$(nproc)" "${targets[@]}"
}
