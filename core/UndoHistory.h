#pragma once

#include "core/GenerationRecord.h"
#include "engine/BounceSettings.h"
#include "engine/Form.h"
#include "engine/ImportedTrack.h"
#include "engine/PercussionMap.h"
#include "engine/ScoreTypes.h"
#include "engine/Timeline.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Bounds of the undo history. The size of a step is a fixed part for the
// settings, the bytes its packed note and controller lists take (see
// UndoHistory), and so much per note of the lists it keeps as they are (the
// base melody and the imported tracks).
constexpr size_t maxUndoSteps = 16;
constexpr uint64_t maxUndoBytes = 24u * 1024u * 1024u;   ///< 25,165,824 bytes
constexpr uint32_t undoMergeWindowMs = 900;              ///< a repeated label within this merges
constexpr uint64_t undoFixedBytes = 1400;
constexpr uint64_t undoBytesPerNote = 24;
constexpr uint64_t undoBytesPerControllerEvent = 16;

/** A change to the learned statistics made under one undo step: the
    melodies taught (each with its ticks per quarter) and the text of the
    statistics a forget cleared. */
struct LearnedStyleChange
{
    struct Lesson
    {
        std::vector<ScoreNote> notes;
        int32_t ppq = 480;
    };
    std::vector<Lesson> lessons;
    std::string forgotten;   ///< LearnedStyle::saveText before a forget; empty for none

    bool empty() const noexcept { return lessons.empty() && forgotten.empty(); }
};

/** A labelled copy of everything in the project that a user change may touch,
    taken before the change. Copied and moved whole. The processor fills and
    restores it in one place (MelvaneProcessor::takeUndoSnapshot and
    MelvaneProcessor::restoreUndoSnapshot); state that joins the project later
    gets a field here and a line in each of those two functions. */
struct UndoSnapshot
{
    juce::String label;

    // The base melody: notes and header (ppq, beats, bars, scale, root, metre).
    Melody melody;

    // The user's structure and the settings the generation reads.
    Form structure;
    bool structureApplied = false;
    bool chapterHold = false;     ///< the installed chapter music still takes the generations
    int32_t style = 4;
    int32_t formIndex = 5;
    int32_t textureTarget = -1;
    bool autoInstruments = true;
    bool useImported = true;
    bool learn = true;
    bool fullOrchestra = true;
    int32_t midiInputTrack = 0;

    // The melody generator's settings ("tonica" ... "pasosSaltos").
    int32_t genTonic = 0;
    int32_t genScale = 0;
    int32_t genPhraseBars = 4;
    int32_t genDensity = 2;
    double genRandomness = 0.5;
    double genStepsToLeaps = 0.7;

    // The generation as one record (notes, lanes, scores, report, and the
    // tempo, form, tempo map, key, grid, mode, scales and placed imported
    // parts it was made with), and the kept variations with the active one,
    // so that undo puts a whole series back as it was.
    GenerationRecord generation;
    std::vector<GenerationRecord> variations;
    int32_t activeVariation = -1;

    // Export and balance settings (balance corrections included) and the
    // percussion notes.
    BounceSettings bounce;
    PercussionMap percussionMap = defaultPercussionMap();

    // What this step's change did to the program-wide learned statistics
    // (most steps: nothing). Undo takes back exactly that, so what other
    // instances learned meanwhile stays.
    LearnedStyleChange learnedStyle;

    // The sampler's choices per part (preset, layer preset and mix,
    // articulation, gain) and its engine-wide levels, which recipes and the
    // sound panel change under labelled steps too.
    std::array<int32_t, numParts> partPresets {};
    std::array<int32_t, numParts> partLayerPresets {};
    std::array<int32_t, numParts> partArticulations {};
    std::array<float, numParts> partGains {};
    std::array<float, numParts> partLayerMixes {};
    std::array<int32_t, numParts> partInstruments {};       ///< what the presets stand for in another bank
    std::array<int32_t, numParts> partLayerInstruments {};
    float reverbMix = 0.16f;
    float masterGain = 1.0f;
    float articulationAmount = 1.0f;

    // The tracks of the last MIDI import: undoing an import puts back the
    // material it replaced.
    std::vector<ImportedTrack> importedMaterial;

    uint64_t sizeEstimate = 0;   ///< bytes, set when the step is pushed
};

/** The estimated size of a snapshot held whole, in bytes: 1400 + 24 per note
    (base melody, parts, kept variations and imported tracks) +
    16 per controller event (current and kept lanes). */
uint64_t estimateUndoSize (const UndoSnapshot& snapshot) noexcept;

/** The note lists and controller lanes of a snapshot's generation and kept
    variations, packed: each list delta-coded in variable-length integers (a
    variation's list equal to the generation's is stored as a reference to
    it), the whole deflated when it is larger than 1 MiB. A generation of
    1,536 bars packs to about 630 KiB instead of about 14 MiB. Empty when
    every list is empty. */
struct PackedUndoLists
{
    juce::MemoryBlock bytes;
};

/** Moves the generation's and the variations' note lists and lanes out of
    snapshot into their packed form (the lists are left empty). */
PackedUndoLists packUndoLists (UndoSnapshot& snapshot);

/** Puts packed lists back into a snapshot whose lists packUndoLists emptied
    (its variations still counted). False, lists left empty, for bytes that
    are not such a packing. */
bool unpackUndoLists (const PackedUndoLists& packed, UndoSnapshot& snapshot);

/** The processor's undo steps, oldest first, at most 16 and about 24 MiB.
    The steps' long lists are kept packed (PackedUndoLists) and their sizes
    count as packed. Message thread, under the processor's state lock. */
class UndoHistory
{
public:
    /** True when a push of label at time now (milliseconds of
        platform::millisecondCounter) only continues the step recorded last:
        the same label, that step still the newest in the history, and less
        than 900 ms since it was recorded. The difference is taken in unsigned
        32-bit arithmetic, so a run of pushes that crosses the counter's wrap
        still merges. */
    bool continuesLastStep (const juce::String& label, uint32_t now) const noexcept;

    /** Appends a step recorded at time now, its lists packed, sets its size
        (1400 + the packed bytes + 24 per melody and imported note) and drops
        the oldest steps beyond 16 or beyond 24 MiB; the newest step always
        stays, however large. */
    void record (UndoSnapshot snapshot, uint32_t now);

    /** Forgets every step and the merge state, as after construction. */
    void clear();

    /** Moves the newest step out into destination; false (destination
        untouched) when the history is empty. */
    bool takeNewest (UndoSnapshot& destination);

    /** The newest step, null when the history is empty: an operation adds
        to the step it has just pushed what only it knows (what it taught the
        learned statistics). */
    UndoSnapshot* newest() noexcept { return steps.empty() ? nullptr : &steps.back(); }

    /** The newest step's label, empty when the history is empty. */
    juce::String newestLabel() const;

    size_t size() const noexcept { return steps.size(); }
    bool empty() const noexcept { return steps.empty(); }
    uint64_t bytes() const noexcept { return totalBytes; }
    /** The steps, oldest first, without their packed lists (parts, lanes
        and variations' lists read empty): for their labels and settings. */
    const std::vector<UndoSnapshot>& all() const noexcept { return steps; }

private:
    std::vector<UndoSnapshot> steps;
    std::vector<PackedUndoLists> packedLists; ///< one per step, in the same order
    uint64_t totalBytes = 0;
    juce::String lastLabel;        ///< label of the last recorded step; an undo leaves it
    uint32_t lastTime = 0;         ///< when that step was recorded; an undo leaves it
    bool lastStepIsNewest = false; ///< false once an undo has taken the last recorded step
};
