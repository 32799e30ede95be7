#!/usr/bin/env bash
# Builds and runs the test suite under a sanitizer:
#   bash tools/sanitize.sh address    (AddressSanitizer + UndefinedBehaviorSanitizer)
#   bash tools/sanitize.sh thread     (ThreadSanitizer)
# Extra arguments go to ctest (for example -R quillmere_core_tests).
set -euo pipefail
cd "$(dirname "$0")/.."
kind="${1:-address}"; shift || true
bash tools/install-packages.sh
cmake -S . -B "build-$kind" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMERE_SANITIZE="$kind"
# QUILLMERE_SANITIZE_JOBS sets the build's parallel jobs (default: all cores).
cmake --build "build-$kind" --parallel "${QUILLMERE_SANITIZE_JOBS:-$(nproc)}"
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir "build-$kind" --output-on-failure "$@"
