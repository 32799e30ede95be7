// The user's own settings that the advanced views edit one value at a time:
// the melody generator's settings, the base melody's metre and the editable
// structure. Each change records its undo step first and then writes, both
// under one hold of the state lock, so a later undo puts exactly this value
// back and a host saving the state never sees half a change.

#include "core/MelvaneProcessor.h"

#include "core/ProjectLimits.h"
#include "core/StateLock.h"
#include "engine/Arithmetic.h"
#include "engine/Scales.h"
#include "language/Translation.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr int32_t maxMelodyNumerator = 32;   ///< the generator composes at most 32 beats a bar

    int32_t wholeValue (double value)
    {
        if (! std::isfinite (value))
            return 0;
        return roundHalfAway (juce::jlimit (-1.0e6, 1.0e6, value));
    }

    double unitValue (double value) { return std::isfinite (value) ? juce::jlimit (0.0, 1.0, value) : 0.5; }
}

void MelvaneProcessor::setGeneratorSetting (GeneratorSetting which, double value)
{
    const StateLock lock (stateLock);
    pushUndoStep (tr ("ajustes de la melodía base"), true);
    switch (which)
    {
        case GeneratorSetting::tonic:        genTonic = juce::jlimit (0, 11, wholeValue (value)); break;
        case GeneratorSetting::scale:        genScale = juce::jlimit (0, numScales - 1, wholeValue (value)); break;
        case GeneratorSetting::phraseBars:
        {
            const int32_t bars = wholeValue (value);
            genPhraseBars = bars == 2 || bars == 8 ? bars : 4;
            break;
        }
        case GeneratorSetting::density:      genDensity = juce::jlimit (1, 3, wholeValue (value)); break;
        case GeneratorSetting::randomness:   genRandomness = unitValue (value); break;
        case GeneratorSetting::stepsToLeaps: genStepsToLeaps = unitValue (value); break;
    }
}

void MelvaneProcessor::setBaseMelodyMetre (int32_t numerator, int32_t denominator)
{
    numerator = juce::jlimit (1, maxMelodyNumerator, numerator);
    denominator = denominator == 2 || denominator == 8 ? denominator : 4;

    const StateLock lock (stateLock);
    if (baseMelody.timeNumerator == numerator && baseMelody.timeDenominator == denominator)
        return;

    pushUndoStep (tr ("compás de la melodía base"), true);
    baseMelody.timeNumerator = numerator;
    baseMelody.timeDenominator = denominator;
    // Beats per bar in quarter notes, as the generator counts them: 6/8 has 3.
    baseMelody.beats = std::max (1, numerator * 4 / denominator);
    updateMelodyBarCount();
    notifyContentChanged (melodyChanged);
}

Form MelvaneProcessor::getEditableStructure()
{
    const StateLock lock (stateLock);
    return structure.sections.empty() ? predefinedForm (formIndex) : structure;
}

bool MelvaneProcessor::editStructure (const juce::String& label, const std::function<bool (Form&)>& change)
{
    const StateLock lock (stateLock);
    Form edited = getEditableStructure();
    if (change == nullptr || ! change (edited))
        return false;

    for (auto& section : edited.sections)
        section.name = cleanSectionName (std::move (section.name));

    // A structure the project could not read back is refused.
    int64_t bars = 0;
    for (const auto& section : edited.sections)
        bars += section.bars;
    if (edited.sections.size() > static_cast<size_t> (maxProjectSections) || bars > maxProjectBars)
        return false;

    pushUndoStep (label, true);
    structure = std::move (edited);
    return true;
}
