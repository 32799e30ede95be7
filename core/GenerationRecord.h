#pragma once

#include "engine/Form.h"
#include "engine/OrchestrationPlan.h"
#include "engine/OrchestrationScores.h"
#include "engine/PartTable.h"
#include "engine/Timeline.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

/** The sampler's sound of each part as a generation sets it up. */
struct PartSounds
{
    std::array<int32_t, numParts> presets {};
    std::array<int32_t, numParts> layerPresets {};   ///< -1: no second layer
    std::array<float, numParts> layerMixes {};
    std::array<float, numParts> gains {};
    /** The instrument numbers the presets and layers stand for, which a bank
        chosen later turns into its own presets; -1 in instruments: not
        known, the sampler keeps what it has. Not compared: two sounds that
        play alike are equal. */
    std::array<int32_t, numParts> instruments = unknownInstruments();
    std::array<int32_t, numParts> layerInstruments = unknownInstruments();

    bool operator== (const PartSounds& o) const noexcept
    {
        return presets == o.presets && layerPresets == o.layerPresets && layerMixes == o.layerMixes && gains == o.gains;
    }
    static std::array<int32_t, numParts> unknownInstruments() noexcept
    {
        std::array<int32_t, numParts> numbers {};
        numbers.fill (-1);
        return numbers;
    }
    bool operator!= (const PartSounds& o) const noexcept { return ! (*this == o); }
};

/** One part's sound as a project document names it: preset and second
    layer by number and by name. A document read while no bank is loaded
    keeps these (held) until a bank arrives to resolve them in. */
struct PartSoundChoice
{
    bool held = false;
    int32_t preset = 0;
    juce::String presetName;
    int32_t layer = -1;          ///< -1: no second layer
    juce::String layerName;
    double layerMix = 0.0;       ///< 0..1
    /** The instrument numbers the preset and the layer stand for (-1: not
        known, or no layer), which turn into presets of a bank other than
        the one the numbers are of. */
    int32_t instrument = -1;
    int32_t layerInstrument = -1;
    /** The bank the numbers are of (the document's "banco"); empty: not
        known, taken as the bank that plays. */
    juce::String bank;
};

/** The instrument numbers of every part's preset and second layer (-1:
    none) in a generation of this style and texture level, and the
    layers' mixes. */
struct GenerationInstruments
{
    std::array<int32_t, numParts> main {};
    std::array<int32_t, numParts> layer {};
    std::array<float, numParts> layerMix {};
};

GenerationInstruments generationInstruments (int32_t style, int32_t level);

/** What a generation decides besides its notes, lanes, scores and report:
    the piece's tempo, form, tempo map, key, the grid and mode it was
    written in, section scales, where the imported tracks went, and the
    sounds. Its exports take their header from here, never from the base
    melody, which may have changed since. */
struct GenerationPiece
{
    int32_t tempo = 112;
    Form form;                           ///< the processor's currentForm
    Timeline timeline;
    int32_t keyUsed = 0;
    PieceMetre metre;                    ///< ticks per quarter and metre of the notes
    int32_t mode = 0;                    ///< scale index of the melody it was generated from
    std::vector<int32_t> pieceScales;
    int32_t reincorporatedCount = 0;
    std::vector<int32_t> reincorporatedParts;
    PartSounds sounds;
    std::string chapterMusic;            ///< the book session's token of the chapter this is the music of; empty for none

    bool operator== (const GenerationPiece& o) const
    {
        return chapterMusic == o.chapterMusic && tempo == o.tempo && form == o.form && timeline == o.timeline && keyUsed == o.keyUsed
            && metre.ppq == o.metre.ppq && metre.numerator == o.metre.numerator
            && metre.denominator == o.metre.denominator && mode == o.mode && pieceScales == o.pieceScales && reincorporatedCount == o.reincorporatedCount
            && reincorporatedParts == o.reincorporatedParts && sounds == o.sounds;
    }
    bool operator!= (const GenerationPiece& o) const { return ! (*this == o); }
};

/** Everything one generation produces, kept as one unit: the processor holds
    the current one in its members; the A/B comparison and the variations
    keep whole records, so a generation brought back plays and exports with
    its own tempo, form, timeline, key and sounds. A plain value. */
struct GenerationRecord
{
    PartNoteLists parts;
    PartControllerLanes controllerLanes;
    OrchestrationScores scores;
    juce::String report;
    GenerationPiece piece;

    /** True when some part holds a note. */
    bool hasNotes() const noexcept
    {
        for (const auto& part : parts)
            if (! part.empty())
                return true;
        return false;
    }

    bool operator== (const GenerationRecord& o) const
    {
        return parts == o.parts && controllerLanes == o.controllerLanes && scores == o.scores && report == o.report
            && piece == o.piece;
    }
    bool operator!= (const GenerationRecord& o) const { return ! (*this == o); }
};
