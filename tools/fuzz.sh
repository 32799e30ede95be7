#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer into build-fuzz/ and runs one of them for a
# number of seconds on a scratch copy of its seed corpus:
#   bash tools/fuzz.sh TARGET SECONDS [more libFuzzer options]
# TARGET is a reader of tests/fuzz (sf2, sfz, midi, project, notes, book,
# controllers, form, hoststate, bankmap, language, meterstate). Inputs that crash are
# written beside the scratch corpus as crash-*; copy each into
# tests/fuzz/corpus/TARGET so the ordinary test run replays it.
# QUILLMERE_FUZZ_JOBS sets the build's parallel jobs (default 3). Options
# in tests/fuzz/TARGET.options (one a line) are added to the run.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
    echo "usage: bash tools/fuzz.sh TARGET SECONDS [libFuzzer options]" >&2
    exit 2
fi
target="$1"; seconds="$2"; shift 2
[ -d "tests/fuzz/corpus/$target" ] || { echo "no corpus tests/fuzz/corpus/$target" >&2; exit 2; }

bash tools/install-packages.sh
flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQUILLMERE_LIBFUZZER=ON -DQUILLMERE_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" > /dev/null
cmake --build build-fuzz --parallel "${QUILLMERE_FUZZ_JOBS:-3}" --target "fuzz_$target"

work="$(mktemp -d "${TMPDIR:-/tmp}/quillmere-fuzz-$target.XXXXXX")"
mkdir -p "$work/corpus"
cp -r "tests/fuzz/corpus/$target/." "$work/corpus/"
# A unit is taken for a hang after a minute: the largest inputs the readers
# accept (a 112 KB SFZ that includes itself up to the 8 MB budget) take 3-5 s
# under the sanitizers on an idle machine, and more than 10 s beside builds.
options=(-max_total_time="$seconds" -rss_limit_mb=2048 -timeout=60 -print_final_stats=1
         -artifact_prefix="$work/")
[ -f "tests/fuzz/$target.dict" ] && options+=(-dict="tests/fuzz/$target.dict")
# A target's own options, one a line (the bank map's inputs reach its 4 MB
# cap, far beyond libFuzzer's default length of 4 KB).
if [ -f "tests/fuzz/$target.options" ]; then
    while IFS= read -r option; do
        [ -n "$option" ] && options+=("$option")
    done < "tests/fuzz/$target.options"
fi
echo "fuzz_$target: corpus and findings in $work"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
exec "build-fuzz/tests/fuzz/fuzz_$target" "${options[@]}" "$@" "$work/corpus"
