#include "core/MelvaneProcessor.h"

#include "core/StateLock.h"
#include "language/Translation.h"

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

void MelvaneProcessor::installChapterMusic (const corvel::ChapterInstallation& music)
{
    const StateLock lock (stateLock);
    pieceScales = music.pieceScales;
    style = music.style;
    baseMelody = music.baseMelody;
    structure = music.structure;
    structureApplied = true;
    parts = music.parts;
    controllerLanes = music.controllerLanes;
    currentForm = music.form;
    timeline = music.timeline;
    tempo = music.tempo;
    keyUsed = music.keyUsed;
    report = music.report;
    scores = music.scores;
    // The chapter is its own piece: its grid and mode, and no imported track placed.
    pieceMetre.ppq = music.ticksPerQuarter;
    pieceMetre.numerator = music.baseMelody.timeNumerator;
    pieceMetre.denominator = music.baseMelody.timeDenominator;
    pieceMode = music.mode;
    reincorporatedCount = 0;
    reincorporatedParts.clear();
    chapterMusicToken = music.token;
    chapterHold = true;
}

std::string MelvaneProcessor::installedChapterMusic()
{
    const StateLock lock (stateLock);
    return chapterMusicToken;
}

bool MelvaneProcessor::chapterHoldsGenerations()
{
    const StateLock lock (stateLock);
    return chapterHold;
}

void MelvaneProcessor::endChapterHold()
{
    const StateLock lock (stateLock);
    if (! chapterHold)
        return;
    chapterHold = false;
    // The structure applied is the chapter's scenes, which the user never
    // chose: their melody goes into the predefined form, as before any chapter.
    structure = predefinedForm (formIndex);
    structureApplied = false;
}

corvel::ReadingClock MelvaneProcessor::readingClock()
{
    const StateLock lock (stateLock);
    return { timeline, baseMelody.ppq };
}

bool MelvaneProcessor::writeOrchestraMidi (juce::File& written, juce::String& refused)
{
    refused.clear();
    if (! exportOrchestraMidi())
    {
        if (midiExportFailure == MidiWriteFailure::cannotWrite)
            refused = midiExportFailureDetail;
        return false;
    }
    written = lastOrchestraMidiPath;
    return true;
}

bool MelvaneProcessor::startChapterRender (const juce::File& file, int32_t tailSeconds)
{
    // Without a bank every part renders as silence: a file of zeros would
    // pass for the chapter's audio.
    if (silentRenderReason().isNotEmpty())
        return false;
    return startAudioRender (file, tailSeconds);
}

juce::String MelvaneProcessor::silentRenderReason()
{
    if (sampler.hasBank())
        return {};
    return tr ("No hay banco de sonido cargado: el audio saldría en silencio. Carga un banco o pulsa \"Descargar sonidos\".");
}

double MelvaneProcessor::audioRenderProgress()
{
    return getRenderProgress();
}
