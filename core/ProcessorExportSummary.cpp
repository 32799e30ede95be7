// The processor's side of the export summary: the project's keyswitch
// tables, percussion map and export settings handed to the summary builders.

#include "core/MelvaneProcessor.h"

#include "core/StateLock.h"

std::vector<juce::String> MelvaneProcessor::partKeyNotesTexts()
{
    const StateLock lock (stateLock);
    // The technique tables are copied under the lock into the nested vectors that the free
    // function takes.
    const std::vector<std::vector<TechniqueKey>> techniques (bounce.bounceTechs.begin(), bounce.bounceTechs.end());
    std::vector<juce::String> texts;
    // One text per part, indexed by part number from 0 to numParts - 1.
    for (int32_t p = 0; p < numParts; ++p)
        texts.push_back (::partKeyNotesText (p, techniques, percussionMap));
    return texts;
}

juce::String MelvaneProcessor::partKeyNotesText (int32_t part)
{
    const StateLock lock (stateLock);
    const std::vector<std::vector<TechniqueKey>> techniques (bounce.bounceTechs.begin(), bounce.bounceTechs.end());
    return ::partKeyNotesText (part, techniques, percussionMap);
}

std::vector<ExportSummaryRow> MelvaneProcessor::buildExportSummaryRows (const std::vector<ExportTrack>& tracks)
{
    // partKeyNotesTexts takes the lock itself, so this method takes none.
    return ::buildExportSummaryRows (tracks, partKeyNotesTexts());
}

juce::String MelvaneProcessor::describeBounceArticulations (const juce::String& title, const std::vector<ExportTrack>& tracks)
{
    // Only the three settings the description uses are copied under the lock. The text is built
    // after the lock is released.
    BounceNotesSettings settings;
    {
        const StateLock lock (stateLock);
        settings.bounceSplit = bounce.bounceSplit;
        settings.bounceVibratoCC = bounce.bounceVibratoCC;
        settings.bounceBendRange = bounce.bounceBendRange;
    }
    return ::describeBounceArticulations (title, tracks, settings);
}
