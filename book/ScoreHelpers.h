#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/ScoreTypes.h"

namespace corvel
{

/** The 36 parts being written, index = part. */
using ChapterParts = std::vector<std::vector<ScoreNote>>;

/** A triad on a scale degree: root, third, fifth as pitch classes 0..11. */
struct ScaleChord
{
    int32_t root = 0;
    std::vector<int32_t> pitchClasses;
    bool minor = false;
};

/** n mod 12 in 0..11. */
int32_t pitchClass (int32_t n) noexcept;

/** (lowest, highest) of a part from the engine's part table, 36..84 outside
    it; at least an octave wide, so every pitch class has a note in it. */
std::pair<int32_t, int32_t> partRange (int32_t part);

int32_t partCentre (int32_t part);

/** The note of the part's range with the pitch class of pc (any integer:
    key + 12 and MIDI pitches are normalised) nearest to target; the lower one
    on a tie. */
int32_t nearestPitchInPart (int32_t pc, int32_t target, int32_t part);

/** Moved by octaves into the part's range, at least its lowest note. */
int32_t foldIntoPartRange (int32_t pitch, int32_t part);

/** Appends a note; ignored when length < 1 or the part is not 0..35 or not in
    the list; the velocity is held to 1..127. */
void addPartNote (ChapterParts& parts, int32_t part, int32_t pitch, int32_t start, int32_t length, int32_t velocity);

/** The triad on degree d of a scale of any size, stacking its own steps. */
ScaleChord scaleTriad (int32_t key, const std::vector<int32_t>& intervals, int32_t degree);

/** The major triad on key + offset semitones. */
ScaleChord majorTriadAt (int32_t key, int32_t offset);

} // namespace corvel
