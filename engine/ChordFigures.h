#pragma once

#include "engine/ArrangementFrame.h"
#include "engine/PercussionMap.h"

#include <cstdint>

// The fixed figures the chord loop writes for one chord, per style: strings
// and harp, piano, woodwinds, and brass with timpani and the harp arpeggio.
// Offsets written as plain numbers (240, 480, ... 1680 ticks) are eighths and
// quarters of a 4/4 bar at 480 ticks per quarter and are not rescaled, so
// such figures may run past a short chord; only piano notes are clipped to
// the chord. Message thread, inside the arrangement.

/** The string and harp figure of every style but the chorale (style 0).
    Style 6 writes each of its fixed onsets (0, 720, 960, 1680) only while
    it lies inside the chord, so two chords of one bar do not stack the
    same notes on one another. */
void writeStringFigure (PartNoteLists& parts, const ChordFrame& chord);

/** A piano note (part 10) of class pc near ref in lo..hi at start, lasting
    min(maxLength, chord end - start); nothing when maxLength is 0 or less
    or the start lies at or after the chord's end. */
void addPianoNote (PartNoteLists& parts, const ChordFrame& chord, int32_t pc, int32_t ref, int32_t lo, int32_t hi,
                   int64_t start, int64_t maxLength, int32_t velocity);

void writePianoFigure (PartNoteLists& parts, const ChordFrame& chord);

/** Flutes, oboes, bassoons and horns (and, where a style says so,
    trumpets and trombones). */
void writeWoodwindFigure (PartNoteLists& parts, const ChordFrame& chord);

/** Brass and timpani, the second drum group at bar starts, and for styles
    0, 2, 3 and 12..22 the harp arpeggio; in a loud chord where the trombones
    play, the tuba doubles their root below. */
void writeBrassAndTimpani (PartNoteLists& parts, const PercussionMap& map, const ChordFrame& chord);
