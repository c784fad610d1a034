#!/usr/bin/env bash
# The engine's fuzz targets under libFuzzer with AddressSanitizer and UndefinedBehaviorSanitizer, from the sanitizer
# build (scripts/sanitizer_build.sh, clang, shared with sanitize.sh): each runs for LUMETTA_FUZZ_SECONDS (30 by
# default) from the seeds (the golden descriptions, small media whole and cut short, context texts) and the kept
# inputs. A finding fails the step and leaves its input in <build>-asan/findings/<target>: minimise it
# (-minimize_crash=1), mend the fault and keep the input in engine/tests/fuzz/regressions/<target>, where the
# ordinary tests replay it.
# Then the fuzz targets of the program's own readers (tests/fuzz) the same way, from the same build, each for
# LUMETTA_PROGRAM_FUZZ_SECONDS (20 by default); their findings go to <build>-asan/program-findings/<target>, their kept
# inputs to tests/fuzz/regressions/<target>.
# All of them run on one virtual X server (the program's readers paint), as many at a time as there are cores, so
# that each has a core for its seconds.
# The seeds name this build's folders, and so do the inputs found from them: a kept input names invented folders of
# the same length instead (KeptInputs.NameNoMachineFolder fails one that names a machine's).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/sanitizer_build.sh"
build="$LUMETTA_SANITIZER_BUILD"
seconds="${LUMETTA_FUZZ_SECONDS:-30}"
program_seconds="${LUMETTA_PROGRAM_FUZZ_SECONDS:-20}"

engine_targets=(description media_info context slideshow_picture wav_header)
program_targets=(project_file document clipboard_document credits ken_burns_templates theme_package skin_package
    menu_theme_package picture language_pack http_response jpeg_end numbers_and_nesting zip_animation settings_file
    file_drop_list clipboard_text rich_text)

if [ -z "${LUMETTA_FUZZ_ON_X:-}" ]; then
    # Already built where the test command or sanitize.sh ran first; built here when this runs alone.
    lumetta_configure_sanitizer_build
    lumetta_build_sanitizer_build "${engine_targets[@]/#/fuzz_}" engine_fuzz_seeds kestrelplugin zvk_ffmpeg05 \
        "${program_targets[@]/#/fuzz_}" program_fuzz_seeds lang_packs theme_packages menu_theme_packages
    LUMETTA_FUZZ_ON_X=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash "${BASH_SOURCE[0]}"
fi

corpus="$build/corpus"
program_corpus="$build/program-corpus"
rm -rf "$corpus" "$build/findings" "$program_corpus" "$build/program-findings"
mkdir -p "$build/findings" "$build/program-findings"
"$build/bin/engine_fuzz_seeds" "$root/engine/render/tests/data/golden" "$corpus" 2>"$build/seeds.log" &
engine_seeds=$!
# The program's seeds are drawn with the toolkit, which keeps caches for the life of the process: no leak check there.
ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=0" \
    "$build/bin/program_fuzz_seeds" "$program_corpus" 2>"$build/program-seeds.log" ||
    { cat "$build/program-seeds.log" >&2; exit 1; }
wait $engine_seeds || { cat "$build/seeds.log" >&2; exit 1; }
mkdir -p "$program_corpus/theme_package" "$program_corpus/skin_package" "$program_corpus/menu_theme_package" \
    "$program_corpus/language_pack"
find "$build/bin" -name "*.medtheme" -exec cp {} "$program_corpus/theme_package/" \;
find "$build/bin" -name "*.authedtheme" -exec cp {} "$program_corpus/menu_theme_package/" \;
find "$build/bin" -name "*.grskn" -exec cp {} "$program_corpus/skin_package/" \;
find "$build/bin" -name "*.zvkLang" -exec cp {} "$program_corpus/language_pack/" \;

export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export TMPDIR="${TMPDIR:-/tmp}"

# fuzz engine|program TARGET: runs one target for its seconds and leaves its exit status beside its log.
fuzz()
{
    local kind="$1" target="$2" findings options
    local time_limit=() inputs=() dict=()
    if [ "$kind" = engine ]; then
        findings="$build/findings"
        options="halt_on_error=1:abort_on_error=1:$LUMETTA_SANITIZER_LEAK_OPTIONS"
        time_limit=(-max_total_time="$seconds" -timeout=20)
        inputs=("$corpus/$target")
        [ -d "$root/engine/tests/fuzz/regressions/$target" ] && inputs+=("$root/engine/tests/fuzz/regressions/$target")
        if [ "$target" = description ] || [ "$target" = context ]; then
            dict=(-dict="$root/engine/tests/fuzz/description.dict")
        fi
    else
        findings="$build/program-findings"
        # The toolkit keeps caches for the life of the process (fonts, pictures): leaks are not looked for here.
        options="halt_on_error=1:abort_on_error=1:detect_leaks=0"
        # A picture at the edge of the budget (67 megapixels) goes through five loaders under the sanitizers: up to
        # 40 seconds on a busy machine (a GIF of a 42-megapixel frame in 126 bytes). A hang still ends the run.
        time_limit=(-max_total_time="$program_seconds" -timeout=120)
        mkdir -p "$program_corpus/$target"
        inputs=("$program_corpus/$target")
        # A reader without kept inputs yet starts from its seeds alone.
        [ -d "$root/tests/fuzz/regressions/$target" ] && inputs+=("$root/tests/fuzz/regressions/$target")
    fi
    mkdir -p "$findings/$target"
    local result=0
    (cd "$findings/$target" &&
        ASAN_OPTIONS="$options" "$build/bin/fuzz_$target" "${time_limit[@]}" -rss_limit_mb=2048 -print_final_stats=1 \
            "${dict[@]}" "${inputs[@]}" >"$findings/$target.log" 2>&1) || result=$?
    echo "$result" >"$findings/$target.status"
}

# The engine's targets, which run longest, first.
runs=("${engine_targets[@]/#/engine:}" "${program_targets[@]/#/program:}")
slots="$(nproc)"
for run in "${runs[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$slots" ]; do
        wait -n || true
    done
    fuzz "${run%%:*}" "${run#*:}" &
done
wait

status=0
for run in "${runs[@]}"; do
    kind="${run%%:*}" target="${run#*:}"
    findings="$build/findings"
    [ "$kind" = program ] && findings="$build/program-findings"
    if [ "$(cat "$findings/$target.status")" != 0 ]; then
        status=1
        echo "fuzz_$target found a fault; its input is in $findings/$target:" >&2
        grep -E -A30 "ERROR|runtime error|SUMMARY" "$findings/$target.log" | head -60 >&2
    elif ! grep -E "^stat::number_of_executed_units" "$findings/$target.log" | sed "s/^/fuzz_$target: /"; then
        # It ended without running its inputs (a bad flag, a corpus it could not read): say so, or the run fails unseen.
        status=1
        echo "fuzz_$target ended without its statistics:" >&2
        tail -n 20 "$findings/$target.log" >&2
    fi
done
exit $status
