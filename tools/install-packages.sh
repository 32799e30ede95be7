#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need, when any
# are missing. Runs apt-get as root, or through sudo.
set -euo pipefail

packages=(
    cmake ninja-build g++ pkg-config
    juce-modules-source
    zlib1g-dev libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev libcurl4-gnutls-dev
    libfreetype-dev libasound2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libgl-dev
    libgtest-dev libgmock-dev
    xvfb xauth x11-utils x11-xserver-utils x11-xkb-utils xdotool tesseract-ocr tesseract-ocr-eng
    libssl-dev fonts-dejavu-core
    midicsv python3-mido python3-numpy python3-jsonschema sox fluidsynth lua5.4 libebur128-dev libxml2-utils pandoc
    clang-14 libclang-rt-14-dev ccache
    # Debian's DAW, whose VST3 scanner and Lua session tool host both plug-ins.
    ardour
    # Debian's General MIDI SoundFonts: the default bank (FluidR3_GM) and the
    # banks the sound tests choose by hand (MuseScore_General as .sf2: the
    # reader refuses the compressed .sf3 of musescore-general-soundfont).
    fluid-soundfont-gm fluid-soundfont-gs timgm6mb-soundfont musescore-general-soundfont-lossless
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
