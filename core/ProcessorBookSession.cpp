#include "core/MelvaneProcessor.h"

#include "core/StateLock.h"

// The operations the book session reaches the processor through.

bool MelvaneProcessor::recordUndoStep (const juce::String& label)
{
    return pushUndoStep (label, false);
}

void MelvaneProcessor::stashForComparison()
{
    stashGeneration();
}

std::vector<PartRange> MelvaneProcessor::partRanges()
{
    return copyPartRanges();
}

PercussionMap MelvaneProcessor::percussionTable()
{
    return getPercussionMap();
}

void MelvaneProcessor::installChapterMusic (const corvel::ChapterInstallation&)
{
}

corvel::ReadingClock MelvaneProcessor::readingClock()
{
    const StateLock lock (stateLock);
    return { timeline, baseMelody.ppq };
}

bool MelvaneProcessor::writeOrchestraMidi (juce::File& written)
{
    if (! exportOrchestraMidi())
        return false;
    written = lastOrchestraMidiPath;
    return true;
}

bool MelvaneProcessor::startChapterRender (const juce::File& file, int32_t tailSeconds)
{
    return startAudioRender (file, tailSeconds);
}

double MelvaneProcessor::audioRenderProgress()
{
    return getRenderProgress();
}
