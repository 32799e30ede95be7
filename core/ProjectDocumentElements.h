#pragma once

#include "core/GenerationRecord.h"
#include "engine/ImportedTrack.h"
#include "engine/MusicLimits.h"
#include "engine/OrchestrationScores.h"
#include "engine/PartTable.h"
#include "engine/ScoreTypes.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <vector>

// Pieces of the project document shared by its writer and reader: packed
// note and controller lists with their older child forms, the piece's
// scales, the imported tracks ("ImportedPart") and the variation slots
// ("Variacion" with "VParte" and "VCC"). Called under the state lock.

/** Variation slots "Variacion" may use: indexes 0..64. */
constexpr int32_t maxVariationSlots = 65;

/** Longest section of a generated piece in bars: a chapter's scene may
    take the whole piece (a predefined form is fitted to at most 160 bars,
    and a drawn structure's sections hold at most 64). */
constexpr int32_t maxPieceSectionBars = maxMusicBars;

/** Attribute text of a boolean, integer or real value as the reader takes it:
    missing gives the fallback; a present integer is its leading integer
    (0 without one), a real its leading number, a flag true for a non-zero
    integer or the word "true". */
bool readFlag (const juce::ValueTree& element, const juce::Identifier& key, bool fallback);
int32_t readInteger (const juce::ValueTree& element, const juce::Identifier& key, int32_t fallback);
double readReal (const juce::ValueTree& element, const juce::Identifier& key, double fallback);

/** The notes of an element: its "notes" text (a text that does not decode
    gives none), or in older documents one child per note with "p" (pitch),
    "s" (start tick), "d" (length) and "v" (velocity). Each note gets the
    given part index and articulation 0. */
std::vector<ScoreNote> readElementNotes (const juce::ValueTree& element, int32_t part);

/** Appends the events of a "CCs" element: its "data" text, or in older
    documents one child per event with "t" (tick), "c" (type), "v" (value). */
void readElementControllerEvents (const juce::ValueTree& element, std::vector<ControllerEvent>& lane, int32_t part);

/** "articulaciones": each note's articulation code 0..7 as one decimal
    digit, in note order; empty when every code is 0 (older documents hold
    none, and their readers pass the attribute over). */
juce::String writeArticulations (const std::vector<ScoreNote>& notes);

/** Gives the notes the codes of an element's "articulaciones" when it holds
    exactly one digit 0..7 per note; otherwise the notes keep code 0. */
void readArticulations (const juce::ValueTree& element, std::vector<ScoreNote>& notes);

/** "Obra": what a generation decided besides its notes, so that a piece read
    back plays and exports as it was written: "nombre" (the form's name),
    "forma" (its sections as structure text, bars up to 160), "tempo",
    "key", "ppq", "timeNum", "timeDen", "scale" (the mode it was written
    in), "escalas" (section scales) and "incorporadas" (the parts the
    imported tracks went to). The sounds are not part of it. */
juce::ValueTree pieceElement (const GenerationPiece& piece);

/** Reads "Obra" into piece (sounds untouched), every value brought into
    range and the tempo map rebuilt from them; a project generated nothing
    yet has a form without sections. False, with piece untouched, when the
    element is missing. */
bool readPieceElement (const juce::ValueTree& element, GenerationPiece& piece);

/** "escalasObra": decimal scale indexes joined by ","; on reading each item
    is clamped to 0..12 and empty items are skipped. */
juce::String writePieceScales (const std::vector<int32_t>& scales);
std::vector<int32_t> readPieceScales (const juce::String& text);

/** "ImportedPart": "name", "drum", then "notes" when the track has any. */
juce::ValueTree importedPartElement (const ImportedTrack& track);

/** An imported track from an "ImportedPart" element (notes on part 0, put in
    start order, enabled); false when it holds no note. */
bool readImportedPart (const juce::ValueTree& element, ImportedTrack& track);

/** The processor's parallel variation lists, one entry per slot. */
struct VariationSlots
{
    std::vector<PartNoteLists>& parts;
    std::vector<PartControllerLanes>& lanes;
    std::vector<OrchestrationScores>& scores;
    std::vector<juce::String>& reports;

    size_t count() const noexcept { return parts.size(); }
    void clear();
};

/** "Variacion" of slot: "index", "report" (when the slot has one), "score"
    (when the slot has one: the nine values in record order, each with six
    decimals, joined by ","), then one "VParte" per non-empty part list and
    one "VCC" per non-empty lane. */
juce::ValueTree variationElement (const VariationSlots& slots, size_t slot);

/** Reads one "Variacion" into its slot, growing every list to hold it (new
    slots empty, scores zero); an index outside 0..64 is skipped, and so are
    children whose part index is outside 0..35. A "score" of exactly nine
    items replaces the slot's scores (each item's leading number); any other
    count leaves them. */
void readVariationElement (const juce::ValueTree& element, VariationSlots& slots);
