#pragma once

// Shared by the tests of refused host states: the state a host keeps of a
// user's project, what the host gets back, and the copies on the disk.

#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "tests/core/DamagedChapter.h"

#include <string>

namespace refused_states
{

/** The state a host keeps of a user's project: 97 bpm, a two-note melody
    and a chapter "Faro" long enough to be saved as a long text. */
inline juce::MemoryBlock usersState()
{
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    {
        const StateLock lock (p.stateLock);
        p.tempo = 97;
        ScoreNote n;
        n.pitch = 64;
        n.start = 480;
        n.length = 240;
        p.baseMelody.notes = { n, n };
        auto& session = *p.getBookSession();
        session.nombre = "Faro";
        std::string text;
        for (int i = 0; i < 400; ++i)
            text += "La luz del faro barría la costa cada nueve segundos. ";
        session.texto = text;
    }
    juce::MemoryBlock state;
    p.getStateInformation (state);
    return state;
}

/** What the host is handed when it saves its song. */
inline juce::MemoryBlock hostCopy (MelvaneProcessor& p)
{
    juce::MemoryBlock copy;
    p.getStateInformation (copy);
    return copy;
}

/** The copies of refused states in the program's data folder. */
inline juce::Array<juce::File> keptFiles()
{
    return MelvaneProcessor::refusedStatesFolder().findChildFiles (juce::File::findFiles, false);
}

} // namespace refused_states
