#pragma once

#include "engine/ScoreTypes.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// The 36 parts of every orchestration, addressed by index: 0..23 orchestral
// parts (16 is the melody guide), 24..35 one percussion part per drum of the
// percussion map (part 24 + d plays drum d). Message thread; plain functions.

/** One row of the part table. */
struct PartInfo
{
    juce::String name;        ///< Spanish name as stored in files; shown through translate
    int32_t index = 0;        ///< the row's own index 0..35
    int32_t lowestNote = 0;   ///< lowest playable MIDI note
    int32_t highestNote = 0;  ///< highest playable MIDI note
};

/** A user override of one part's range; -1 in a field keeps the table's
    bound. Stored as given: low may exceed high. */
struct PartRange
{
    int32_t low = -1;
    int32_t high = -1;

    bool operator== (const PartRange& o) const noexcept { return low == o.low && high == o.high; }
    bool operator!= (const PartRange& o) const noexcept { return ! (*this == o); }
};

/** The generated notes of the 36 parts, indexed by part. */
using PartNoteLists = std::array<std::vector<ScoreNote>, numParts>;

/** The controller lanes of the 36 parts, indexed by part. */
using PartControllerLanes = std::array<std::vector<ControllerEvent>, numParts>;

constexpr int32_t firstPercussionPart = numOrchestralParts; ///< part 24 plays drum 0
constexpr int32_t melodyGuidePart = 16;
constexpr int32_t currentPartLayoutVersion = 4;             ///< "partesVersion" of documents written now

/** The 36 rows, built afresh on every call. */
std::vector<PartInfo> partTable();

/** The table's name for 0..35, else "Pista " and the index in decimal (a
    negative index keeps its minus sign). Never translated. */
juce::String partName (int32_t part);

/** partName passed through the interface language. */
juce::String partDisplayName (int32_t part);

/** (low, high) of a part: the table's range, each bound replaced by an
    override field that is 0 or more. Not put in order. A negative part, or
    one beyond both the table and the override list, gives (24, 103). */
std::pair<int32_t, int32_t> partNoteRange (int32_t part, const std::vector<PartRange>& overrides);

/** The part table with each row's bounds from partNoteRange, put in order. */
std::vector<PartInfo> effectivePartTable (const std::vector<PartRange>& overrides);

/** Moves every note of every orchestral part (0..23, and any list past the
    36 parts) into the part's range (partNoteRange: the table's bounds, each
    replaced by the part's override where it has one) by whole octaves,
    dropping notes whose pitch class the range does not hold. Percussion
    parts are untouched: their notes are the percussion map's. Returns the
    number of notes moved or dropped. */
int32_t foldPartsIntoRanges (PartNoteLists& parts, const std::vector<PartRange>& overrides);

/** The same for one note list and a range low..high (taken in order): the
    notes keep their order and every other field. Returns moved plus dropped. */
int32_t foldNotesIntoRange (std::vector<ScoreNote>& notes, int32_t low, int32_t high);
int32_t foldPartsIntoRanges (std::vector<std::vector<ScoreNote>>& parts, const std::vector<PartRange>& overrides);

/** The current index of a part index stored under an older part layout
    (version 0..3); version 4 and above, and negative indexes, pass unchanged. */
int32_t migratePartIndex (int32_t storedIndex, int32_t layoutVersion);

/** Channel family of a part, as the export's channel assignment groups them. */
enum class PartFamily : int32_t
{
    strings = 0,     ///< 11..15, the melody guide and anything not listed below
    woodwinds = 1,   ///< 0..3, 17..20
    brass = 2,       ///< 4..7
    percussion = 3,  ///< timpani 8 and the drums 24..35
    harp = 4,        ///< 9
    keyboards = 5    ///< piano 10, celesta, organ, choir 21..23
};

PartFamily partFamily (int32_t part);

/** Balance colour group: parts of one group are compared with one another. */
enum class ColourGroup { none, woodwinds, brass, strings };

ColourGroup partColourGroup (int32_t part);
