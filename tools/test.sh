#!/usr/bin/env bash
# Fresh Debian 12 machine to a full test run: packages, build, every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-packages.sh
bash tools/build.sh
# Views and the standalone program need an X display: a virtual one. The
# test programs run side by side (at most four); those that hold the display
# alone say so in tests/CMakeLists.txt.
jobs=$(nproc); [ "$jobs" -gt 4 ] && jobs=4
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --test-dir build --output-on-failure --parallel "$jobs"
