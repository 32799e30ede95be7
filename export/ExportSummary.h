#pragma once

#include "engine/PercussionMap.h"
#include "engine/TechniqueNames.h"
#include "export/ExportTracks.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

// What an export will bring into a DAW, described before it is dragged
// there: one summary row per export track and a block of notes on how the
// export is laid out. The export view and the DAW guide show both. Pure
// functions of their inputs; message thread.

/** One export track described in eight cells: name, part (from 1), notes
    (keyswitch notes, articulation 0, are not counted), register, velocities
    min/mean/max, articulation, channel (from 1) and the part's keyswitch
    notes; plus the track's keyswitch warnings. */
struct ExportSummaryRow
{
    std::vector<juce::String> cells;
    juce::StringArray warnings;
};

/** The export settings the bounce notes describe. */
struct BounceNotesSettings
{
    bool bounceSplit = false;
    int32_t bounceVibratoCC = 21;
    int32_t bounceBendRange = 2;
};

/** "normal", "staccato", "legato", "tremolo", "vibrato", "portamento",
    "marcato" for codes 1..7, "auto" for any other. Not translated. */
const char* articulationWord (int32_t code) noexcept;

/** One row per track, in track order; keyNotes gives each part's keyswitch
    text (partKeyNotesText), indexed by part. */
std::vector<ExportSummaryRow> buildExportSummaryRows (const std::vector<ExportTrack>& tracks,
                                                      const std::vector<juce::String>& keyNotes);

/** The bounce notes: an optional "BOUNCE: " title line, the track count and
    layout, the note-name convention, the vibrato and tuning lines and which
    drums sound and which stay silent in this export. */
juce::String describeBounceArticulations (const juce::String& title, const std::vector<ExportTrack>& tracks,
                                          const BounceNotesSettings& settings);

/** A part's keyswitch notes as "Legato=C0 Staccato=D0 " (techniques with a
    note, in list order); for a percussion part its five strokes with the
    map's notes. Empty for a part outside the lists. */
juce::String partKeyNotesText (int32_t part, const std::vector<std::vector<TechniqueKey>>& techniques,
                               const PercussionMap& percussionMap);
