#pragma once

#include "engine/ArrangementFrame.h"
#include "engine/BarMap.h"
#include "engine/Chorale.h"
#include "engine/Form.h"
#include "engine/PartTable.h"
#include "engine/PercussionMap.h"

#include <cstdint>
#include <optional>
#include <vector>

// The accompaniment arrangement: the chords of the harmonisation become the
// notes of all 36 parts. A pure function of its inputs, run on the caller's
// thread (the message thread) without state.

/** The parts of an orchestration for a base melody and its chords, one list
    per row of the part table built from the range overrides (always the 36
    parts): part 16 is the guide melody laid over the form; every chord
    writes its style's string and harp figure (the four-voice chorale in
    style 0), piano, woodwind, brass, timpani and drum figures; then the
    whole-piece passes run (suspensions, final cadence, guide copies,
    doublings, solo sections). Notes carry their part number and
    articulation 0 and are not sorted. An empty melody or chord list gives
    empty parts. A style outside 0..22 is taken as the nearest one. Notes
    are not folded into the overrides here: the driver folds the chosen
    result with the same overrides (foldPartsIntoRanges). */
std::vector<std::vector<ScoreNote>> arrangeAccompaniment (const Melody& melody, const std::vector<Chord>& chords,
                                                          int32_t style, int32_t tonic, const Form& form,
                                                          const PercussionMap& percussionMap,
                                                          const std::vector<PartRange>& partRanges);

/** The dynamic level (0..2) of the section holding a bar of the form, its
    sections laid out as the bar map does (at least one bar each); 1 for a
    bar outside the form. */
int32_t sectionDynamicAtBar (const Form& form, int32_t bar);

/** True for a tick at or before 0 or one that starts its bar. */
bool isBarStart (const BarMap& barMap, int32_t tick);

/** The frame of a chord given its four chord tones (root, third, fifth,
    seventh): bar, place in the four- and eight-bar groups, dynamic level
    and bar start from the form and its bar map; a style outside 0..22 is
    taken as the nearest one. */
ChordFrame makeChordFrame (const Chord& chord, const int32_t (&tones)[4], int32_t style, int32_t ppq,
                           const Form& form, const BarMap& barMap);

/** Everything the chord loop writes for one chord, in order: string and harp
    figure (or chorale), piano, woodwinds, first drum group, brass and
    timpani with the harp arpeggio, remaining drums. previousChorale carries
    the chorale's voicing from chord to chord. */
void writeChordFigures (PartNoteLists& parts, const ChordFrame& chord, const PercussionMap& map,
                        const std::vector<ScoreNote>& guide, std::optional<ChoraleVoices>& previousChorale);
/** The same over a guide indexed once for the whole chord loop. */
void writeChordFigures (PartNoteLists& parts, const ChordFrame& chord, const PercussionMap& map,
                        const GuideOverlap& guide, std::optional<ChoraleVoices>& previousChorale);
