// Filling the base melody from outside the MIDI capture: the melody
// generator and MIDI file import, plus the bar count and bar list the views
// read. Generation and import work on temporaries without the state lock and
// take it only to record the undo step and put the result in place.

#include "core/MelvaneProcessor.h"

#include "core/ProjectLimits.h"
#include "core/StateLock.h"
#include "engine/Arithmetic.h"
#include "engine/LearnedStyle.h"
#include "engine/MidiImport.h"
#include "language/Translation.h"
#include "platform/FileKind.h"
#include "platform/MillisecondClock.h"

#include <algorithm>
#include <limits>

namespace
{
    constexpr int32_t melodyCandidates = 12;
    constexpr int32_t maxMelodyNumerator = 32;   ///< the generator composes at most 32 beats a bar

    int64_t latestNoteEnd (const std::vector<ScoreNote>& notes)
    {
        int64_t end = 0;
        for (const auto& n : notes)
            end = std::max (end, static_cast<int64_t> (n.start) + n.length);
        return end;
    }

    int32_t toBarCount (int64_t bars)
    {
        return static_cast<int32_t> (std::min<int64_t> (bars, std::numeric_limits<int32_t>::max()));
    }

    int64_t ceilDiv (int64_t value, int64_t divisor) { return (value + divisor - 1) / divisor; }
}

bool MelvaneProcessor::generateBaseMelody (const MelodyGenSettings& requested)
{
    MelodyGenSettings settings = requested;
    int32_t ppq = 0;
    {
        const StateLock lock (stateLock);
        settings.style = style;
        ppq = baseMelody.ppq;
    }

    const auto seed = static_cast<uint32_t> (platform::currentTimeMillis());
    auto notes = generateBestMelody (settings, seed, ppq, melodyCandidates);
    if (notes.empty())
        return false;

    const StateLock lock (stateLock);
    if (! baseMelody.notes.empty())
        pushUndoStep (tr ("melodía base"), false);
    endChapterHold();

    const int32_t numerator = juce::jlimit (1, maxMelodyNumerator, settings.timeNumerator);
    const int32_t denominator = settings.timeDenominator == 2 || settings.timeDenominator == 8 ? settings.timeDenominator : 4;

    baseMelody.notes = std::move (notes);
    baseMelody.root = floorMod (settings.tonic, 12);
    baseMelody.scale = settings.scale;
    baseMelody.timeNumerator = numerator;
    baseMelody.timeDenominator = denominator;
    baseMelody.beats = std::max (1, numerator * 4 / denominator);

    const int64_t barTicks = std::max<int64_t> (int64_t { numerator } * (ppq < 1 ? 480 : ppq) * 4 / denominator, 1);
    const int64_t end = latestNoteEnd (baseMelody.notes);
    baseMelody.bars = end > 0 ? toBarCount (ceilDiv (end, barTicks)) : 0;
    notifyContentChanged (melodyChanged);
    return true;
}

bool MelvaneProcessor::importMidiFile (const juce::File& file)
{
    MidiImport imported;
    midiImportFailure.clear();
    if (! readMidiImport (file, imported))
    {
        // Every refusal says why, in the words the user can act on.
        if (platform::fileKind (file) != platform::FileKind::regularFile)
            midiImportFailure = "No se encuentra el archivo MIDI, o no es un archivo: no se ha importado.";
        else if (file.getSize() > maxMidiImportBytes)
            midiImportFailure = "El archivo MIDI pasa de 16 MB: no se ha importado.";
        else
            midiImportFailure = "El archivo no es un MIDI estándar que se pueda leer, o no tiene ninguna nota: no se ha importado.";
        return false;
    }

    // A melody or material larger than a project may hold would be saved into
    // a file, or a host state, that the reader then refuses: the user's work
    // would not come back. Such a file is not imported.
    int64_t materialNotes = 0;
    for (const auto& track : imported.material)
        materialNotes += static_cast<int64_t> (track.notes.size());
    const int64_t melodyBars = latestNoteEnd (imported.melody) / (int64_t { importTicksPerQuarter } * 4) + 1;
    if (imported.material.size() > static_cast<size_t> (maxImportedTracks) || materialNotes > maxImportedNotes
        || melodyBars > maxProjectBars || materialNotes + static_cast<int64_t> (imported.melody.size()) > maxProjectNotes)
    {
        midiImportFailure = "El MIDI es más grande de lo que cabe en un proyecto (pistas, notas o compases): no se ha importado.";
        return false;
    }

    bool learnNow = false;
    std::vector<ScoreNote> melody;
    {
        const StateLock lock (stateLock);
        pushUndoStep (tr ("importar MIDI"), false);
        endChapterHold();

        baseMelody.notes = std::move (imported.melody);
        baseMelody.ppq = importTicksPerQuarter;
        baseMelody.beats = 4;
        baseMelody.scale = 0;
        baseMelody.root = -1;
        importedMaterial = std::move (imported.material);

        baseMelody.root = baseMelody.detectKey();
        baseMelody.scale = baseMelody.detectTonicMode();

        // The metre stays the project's; the bar count here is the whole
        // bars the notes reach, never below 4.
        const int64_t numerator = baseMelody.timeNumerator < 1 ? 4 : baseMelody.timeNumerator;
        const int64_t denominator = baseMelody.timeDenominator < 1 ? 4 : baseMelody.timeDenominator;
        const int64_t barTicks = std::max<int64_t> (int64_t { baseMelody.ppq } * numerator * 4 / denominator, 1);
        const int64_t wholeBars = latestNoteEnd (baseMelody.notes) / barTicks;
        baseMelody.bars = wholeBars < 5 ? 4 : toBarCount (wholeBars);

        learnNow = learn;
        if (learnNow)
            melody = baseMelody.notes;
    }

    if (learnNow)
    {
        // The melody is one note per onset already; the statistics take it at
        // the import's resolution.
        learnStyleFromMelody (highestNotePerOnset (melody), importTicksPerQuarter);
    }
    notifyContentChanged (melodyChanged);
    return true;
}

void MelvaneProcessor::updateMelodyBarCount()
{
    const StateLock lock (stateLock);
    const int64_t end = latestNoteEnd (baseMelody.notes);
    if (end <= 0)
    {
        baseMelody.bars = 0;
        return;
    }

    const int64_t ppq = baseMelody.ppq <= 0 ? 480 : baseMelody.ppq;
    const int64_t numerator = baseMelody.timeNumerator <= 0 ? 4 : baseMelody.timeNumerator;
    const int64_t denominator = baseMelody.timeDenominator <= 0 ? 4 : baseMelody.timeDenominator;
    const int64_t barTicks = ppq * numerator * 4 / denominator;
    baseMelody.bars = toBarCount (barTicks < 2 ? end : ceilDiv (end, barTicks));
}

BarMap MelvaneProcessor::getBarList()
{
    const StateLock lock (stateLock);
    if (timeline.sections.empty())
        return {};

    Form bars;
    bars.name = "compases";
    for (const auto& timing : timeline.sections)
    {
        Section s;
        s.name = "s";
        s.bars = timing.bars;
        s.keyOffset = 0;
        s.dynamicLevel = 1;
        s.soloPart = -1;
        s.energy = 0;
        s.tempo = 0;
        s.timeNumerator = timing.numerator;
        s.timeDenominator = timing.denominator;
        s.modeChange = 0;
        bars.sections.push_back (s);
    }
    // The generation's grid: the melody may have a new one since.
    return buildBarMap (bars, timeline.ppq, 4, 4);
}
