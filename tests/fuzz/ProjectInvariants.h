#pragma once

// What the project readers promise, checked after every fuzz input: a
// document is either refused with the project exactly as it was (the whole
// saved document compared), or read into values that lie within their
// ranges and the document limits.

#include "core/MelvaneProcessor.h"
#include "core/ProjectLimits.h"
#include "engine/LearnedStyle.h"
#include "engine/PartTable.h"

#include <cstdlib>
#include <string>

namespace fuzzing
{

inline void check (bool condition)
{
    if (! condition)
        std::abort();
}

/** One processor for the whole run, without a bank: the bank readers have
    targets of their own, and a document naming a bank folder would make
    every input a bank load. */
inline MelvaneProcessor& fuzzProcessor()
{
    static MelvaneProcessor processor (MultiSampler::StartupBank::none);
    return processor;
}

inline void checkNotes (const std::vector<ScoreNote>& notes, int32_t ppq = 480)
{
    const int64_t lastTick = static_cast<int64_t> (maxNoteEndTick) * ppq / 480;
    for (const auto& n : notes)
        check (n.pitch >= 0 && n.pitch <= 127 && n.velocity >= 0 && n.velocity <= 127 && n.start >= 0 && n.length >= 1
               && static_cast<int64_t> (n.start) + n.length <= lastTick);
}

inline void checkProjectRanges (MelvaneProcessor& p)
{
    check (p.style >= 0 && p.style <= 22 && p.formIndex >= 0 && p.formIndex < numPredefinedForms);
    check (p.textureTarget >= -1 && p.textureTarget <= 2 && p.tempo >= 40 && p.tempo <= 240);
    check (p.keyUsed >= -1 && p.keyUsed <= 11 && p.midiInputTrack.load() >= 0 && p.midiInputTrack.load() < numParts);
    check (p.activeVariation >= -1 && p.activeVariation < static_cast<int32_t> (p.variationParts.size()));
    check (p.variationParts.size() <= 65 && p.variationParts.size() == p.variationLanes.size()
           && p.variationParts.size() == p.variationScores.size() && p.variationParts.size() == p.variationReports.size());

    const auto& m = p.baseMelody;
    check (m.ppq >= 4 && m.ppq <= 32767 && m.beats >= 1 && m.bars >= 0 && m.bars <= maxProjectBars);
    check (m.timeNumerator >= 1 && m.timeNumerator <= 32 && m.timeDenominator >= 1 && m.timeDenominator <= 32);
    check (m.scale >= 0 && m.scale <= 12 && m.root >= -1 && m.root <= 11);

    int64_t notes = 0;
    checkNotes (m.notes, m.ppq);
    notes += static_cast<int64_t> (m.notes.size());
    for (const auto& part : p.parts)
    {
        checkNotes (part);
        notes += static_cast<int64_t> (part.size());
    }
    for (const auto& slot : p.variationParts)
        for (const auto& part : slot)
        {
            checkNotes (part);
            notes += static_cast<int64_t> (part.size());
        }
    int64_t imported = 0;
    check (p.importedMaterial.size() <= static_cast<size_t> (maxImportedTracks));
    for (const auto& track : p.importedMaterial)
    {
        checkNotes (track.notes);
        imported += static_cast<int64_t> (track.notes.size());
    }
    check (imported <= maxImportedNotes && notes + imported <= maxProjectNotes);

    int64_t bars = 0;
    check (p.structure.sections.size() <= static_cast<size_t> (maxProjectSections));
    for (const auto& s : p.structure.sections)
    {
        check (s.bars >= 1 && s.bars <= maxProjectBars && s.keyOffset >= -12 && s.keyOffset <= 12);
        check (s.dynamicLevel >= 0 && s.dynamicLevel <= 2 && s.soloPart >= -1 && s.soloPart < numParts);
        check (s.tempo == 0 || (s.tempo >= 40 && s.tempo <= 240));
        bars += s.bars;
    }
    check (bars <= maxProjectBars);
    check (! p.structureApplied || ! p.structure.sections.empty());
}

/** A quick fingerprint of the project: the members a read changes first
    and the sizes of every list. */
inline std::string fingerprint (MelvaneProcessor& p)
{
    std::string f = std::to_string (p.style) + "," + std::to_string (p.formIndex) + "," + std::to_string (p.tempo) + ","
                  + std::to_string (p.keyUsed) + "," + std::to_string (p.midiInputTrack.load()) + "," + std::to_string (p.windowWidth) + ","
                  + std::to_string (p.baseMelody.notes.size()) + "," + std::to_string (p.baseMelody.ppq) + ","
                  + std::to_string (p.structure.sections.size()) + "," + std::to_string (p.variationParts.size()) + ","
                  + std::to_string (p.importedMaterial.size()) + "," + std::to_string (p.activeVariation) + ","
                  + std::to_string (LearnedStyle::instance().sampleCount()) + "," + std::to_string (p.sampler.getReverbMix());
    for (const auto& part : p.parts)
        f += "," + std::to_string (part.size());
    for (const auto& lane : p.controllerLanes)
        f += "," + std::to_string (lane.size());
    return f;
}

/** Runs one read and checks its outcome. The report is set to a text no
    document can hold (a character XML cannot carry), so a read is told from
    a refusal without asking the reader. A refusal is checked against the
    fingerprint every time and against the whole saved document every 16th
    time (building the document is most of a run's cost). */
template <typename Read>
void checkRead (Read&& read)
{
    auto& p = fuzzProcessor();
    static const juce::String marker = juce::String::charToString (0xFFFE) + "unread";
    static juce::ValueTree before;
    static std::string beforePrint;
    static uint32_t refusals = 0;
    if (p.report != marker)
    {
        p.report = marker;
        before = p.createProjectXml();
        beforePrint = fingerprint (p);
    }

    read (p);

    if (p.report == marker)
    {
        check (fingerprint (p) == beforePrint);
        if (++refusals % 16 == 0)
            check (p.createProjectXml().isEquivalentTo (before));
    }
    else
        checkProjectRanges (p);
}

} // namespace fuzzing
