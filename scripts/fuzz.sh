#!/usr/bin/env bash
# The engine's fuzz targets under libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer, built by clang in a
# build folder of their own: each runs for LUMETTA_FUZZ_SECONDS (30 by default) from the seeds (the golden
# descriptions, small media whole and cut short, context texts) and the kept inputs. A finding fails the step and
# leaves its input in <build>-fuzz/findings/<target>: minimise it (-minimize_crash=1), mend the fault and keep the
# input in engine/tests/fuzz/regressions/<target>, where the ordinary tests replay it.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${LUMETTA_BUILD:-$root/build}-fuzz"
seconds="${LUMETTA_FUZZ_SECONDS:-30}"
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -O1 -g1 -DNDEBUG"
links="-fsanitize=address,undefined"

CC=clang-14 CXX=clang++-14 cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLUMETTA_ENGINE_ONLY=ON -DLUMETTA_FUZZ=ON -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="" \
    -DCMAKE_EXE_LINKER_FLAGS="$links" -DCMAKE_SHARED_LINKER_FLAGS="$links" -DCMAKE_MODULE_LINKER_FLAGS="$links" \
    >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target fuzz_description fuzz_media_info fuzz_context engine_fuzz_seeds \
    kestrelplugin zvk_ffmpeg05

corpus="$build/corpus"
rm -rf "$corpus" "$build/findings"
"$build/bin/engine_fuzz_seeds" "$root/engine/render/tests/data/golden" "$corpus" 2>"$build/seeds.log" ||
    { cat "$build/seeds.log" >&2; exit 1; }

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TMPDIR="${TMPDIR:-/tmp}"
pids=()
for target in description media_info context; do
    mkdir -p "$build/findings/$target"
    dict=()
    [ "$target" != media_info ] && dict=(-dict="$root/engine/tests/fuzz/description.dict")
    (
        cd "$build/findings/$target"
        "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
            "${dict[@]}" "$corpus/$target" "$root/engine/tests/fuzz/regressions/$target" \
            >"$build/findings/$target.log" 2>&1
    ) &
    pids+=($!)
done
status=0
for i in 0 1 2; do
    target=(description media_info context)
    if ! wait "${pids[$i]}"; then
        status=1
        echo "fuzz_${target[$i]} found a fault; its input is in $build/findings/${target[$i]}:" >&2
        grep -E -A30 "ERROR|runtime error|SUMMARY" "$build/findings/${target[$i]}.log" | head -60 >&2
    else
        grep -E "^stat::number_of_executed_units" "$build/findings/${target[$i]}.log" |
            sed "s/^/fuzz_${target[$i]}: /"
    fi
done
exit $status
