#!/usr/bin/env bash
# The engine's fuzz targets under libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer, from the sanitizer
# build (scripts/sanitizer_build.sh, clang, shared with sanitize.sh): each runs for LUMETTA_FUZZ_SECONDS (30 by
# default) from the seeds (the golden descriptions, small media whole and cut short, context texts) and the kept
# inputs. A finding fails the step and leaves its input in <build>-asan/findings/<target>: minimise it
# (-minimize_crash=1), mend the fault and keep the input in engine/tests/fuzz/regressions/<target>, where the
# ordinary tests replay it.
# Then the fuzz targets of the program's own readers (tests/fuzz) the same way, from the same build, each for
# LUMETTA_PROGRAM_FUZZ_SECONDS (20 by default), two at a time on a virtual X server; their findings go to
# <build>-asan/program-findings/<target>, their kept inputs to tests/fuzz/regressions/<target>.
# The seeds name this build's folders, and so do the inputs found from them: a kept input names invented folders of
# the same length instead (KeptInputs.NameNoMachineFolder fails one that names a machine's).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/sanitizer_build.sh"
build="$LUMETTA_SANITIZER_BUILD"
seconds="${LUMETTA_FUZZ_SECONDS:-30}"

program_targets=(project_file document clipboard_document credits ken_burns_templates theme_package skin_package menu_theme_package
    picture language_pack http_response jpeg_end numbers_and_nesting zip_animation settings_file)
# Already built where sanitize.sh ran first; built here when this runs alone.
lumetta_configure_sanitizer_build
lumetta_build_sanitizer_build fuzz_description fuzz_media_info fuzz_context fuzz_slideshow_picture engine_fuzz_seeds \
    kestrelplugin zvk_ffmpeg05 "${program_targets[@]/#/fuzz_}" program_fuzz_seeds lang_packs theme_packages menu_theme_packages

corpus="$build/corpus"
rm -rf "$corpus" "$build/findings"
"$build/bin/engine_fuzz_seeds" "$root/engine/render/tests/data/golden" "$corpus" 2>"$build/seeds.log" ||
    { cat "$build/seeds.log" >&2; exit 1; }

export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:$LUMETTA_SANITIZER_LEAK_OPTIONS"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TMPDIR="${TMPDIR:-/tmp}"
pids=()
for target in description media_info context slideshow_picture; do
    mkdir -p "$build/findings/$target"
    dict=()
    [ "$target" = description ] || [ "$target" = context ] && dict=(-dict="$root/engine/tests/fuzz/description.dict")
    (
        cd "$build/findings/$target"
        "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 \
            "${dict[@]}" "$corpus/$target" "$root/engine/tests/fuzz/regressions/$target" \
            >"$build/findings/$target.log" 2>&1
    ) &
    pids+=($!)
done
status=0
for i in 0 1 2 3; do
    target=(description media_info context slideshow_picture)
    if ! wait "${pids[$i]}"; then
        status=1
        echo "fuzz_${target[$i]} found a fault; its input is in $build/findings/${target[$i]}:" >&2
        grep -E -A30 "ERROR|runtime error|SUMMARY" "$build/findings/${target[$i]}.log" | head -60 >&2
    else
        grep -E "^stat::number_of_executed_units" "$build/findings/${target[$i]}.log" |
            sed "s/^/fuzz_${target[$i]}: /"
    fi
done

# ---- the program's readers ---------------------------------------------------------------------------------------
program="$build"
program_seconds="${LUMETTA_PROGRAM_FUZZ_SECONDS:-20}"
# The toolkit keeps caches for the life of the process (fonts, pictures): leaks are not looked for here.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0"

export PROGRAM_FUZZ_BUILD="$program" PROGRAM_FUZZ_ROOT="$root" PROGRAM_FUZZ_SECONDS="$program_seconds"
# Under one virtual X server: the seeds, then the targets two at a time.
program_status=0
xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
    set -uo pipefail
    build="$PROGRAM_FUZZ_BUILD"; root="$PROGRAM_FUZZ_ROOT"
    corpus="$build/program-corpus"; findings="$build/program-findings"
    rm -rf "$corpus" "$findings"
    "$build/bin/program_fuzz_seeds" "$corpus" 2>"$build/program-seeds.log" ||
        { cat "$build/program-seeds.log" >&2; exit 1; }
    mkdir -p "$corpus/theme_package" "$corpus/skin_package" "$corpus/menu_theme_package" "$corpus/language_pack"
    find "$build/bin" -name "*.medtheme" -exec cp {} "$corpus/theme_package/" \;
    find "$build/bin" -name "*.authedtheme" -exec cp {} "$corpus/menu_theme_package/" \;
    find "$build/bin" -name "*.grskn" -exec cp {} "$corpus/skin_package/" \;
    find "$build/bin" -name "*.zvkLang" -exec cp {} "$corpus/language_pack/" \;
    status=0
    # A picture at the edge of the budget (67 megapixels) goes through five loaders under the sanitizers: up to
    # 40 seconds on a busy machine (a GIF of a 42-megapixel frame in 126 bytes). A hang still ends the run.
    run() {
        local target="$1"
        mkdir -p "$findings/$target" "$corpus/$target"
        # A reader without kept inputs yet starts from its seeds alone.
        local kept=()
        [ -d "$root/tests/fuzz/regressions/$target" ] && kept=("$root/tests/fuzz/regressions/$target")
        (cd "$findings/$target" &&
            "$build/bin/fuzz_$target" -max_total_time="$PROGRAM_FUZZ_SECONDS" -timeout=120 -rss_limit_mb=2048 \
                -print_final_stats=1 "$corpus/$target" "${kept[@]}" \
                >"$findings/$target.log" 2>&1)
    }
    report() {
        local target="$1" result="$2"
        if [ "$result" -ne 0 ]; then
            echo "fuzz_$target found a fault; its input is in $findings/$target:" >&2
            grep -E -A30 "ERROR|runtime error|SUMMARY" "$findings/$target.log" | head -60 >&2
            return 1
        fi
        grep -E "^stat::number_of_executed_units" "$findings/$target.log" | sed "s/^/fuzz_$target: /"
    }
    set -- '"${program_targets[*]}"'
    while [ $# -gt 0 ]; do
        first="$1"; shift
        run "$first" & a=$!
        second=""
        if [ $# -gt 0 ]; then second="$1"; shift; run "$second" & b=$!; fi
        wait $a; report "$first" $? || status=1
        if [ -n "$second" ]; then wait $b; report "$second" $? || status=1; fi
    done
    exit $status
' || program_status=1
[ $program_status -eq 0 ] || status=1
exit $status
