#pragma once

// Shared by the driver and the generation tests: a base melody (and the D
// minor one), a processor without a bank writing into its own documents
// folder, a fixed clock, and a text dump of a generation for byte comparisons.

#include "core/MelvaneProcessor.h"
#include "core/ProjectLimits.h"
#include "engine/Harmony.h"
#include "export/MidiExportFiles.h"
#include "platform/MillisecondClock.h"
#include "platform/ShellFolders.h"
#include "tests/TestEnvironment.h"
#include "tests/core/MinorMelody.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>

namespace generation_kit
{

/** Sixteen notes over four bars of 4/4 in C major, the tonic left to detection. */
inline Melody baseMelody()
{
    Melody m;
    const int32_t pitches[] = { 60, 62, 64, 65, 67, 65, 64, 62, 64, 67, 72, 71, 69, 67, 65, 64 };
    for (int32_t i = 0; i < 16; ++i)
        m.notes.push_back ({ pitches[i], i * 480, i % 4 == 3 ? 480 : 420, 84 + (i % 3) * 8, 0 });
    m.bars = 4;
    return m;
}

using melody_fixtures::dMinorMelody;

/** What the host is handed of p, read back by a new instance as a DAW
    reopening the song reads it: the copy fits and is read without refusal. */
inline std::unique_ptr<MelvaneProcessor> readBackByHost (MelvaneProcessor& p)
{
    juce::MemoryBlock state;
    p.getStateInformation (state);
    EXPECT_LE (static_cast<int64_t> (state.getSize()), maxHostStateBytes);
    auto host = std::make_unique<MelvaneProcessor> (MultiSampler::StartupBank::none);
    host->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_TRUE (host->projectReadFailure.empty()) << host->projectReadFailure;
    return host;
}

/** Documents (and so the output folder) in a folder of its own for one scope. */
struct DocumentsAt
{
    explicit DocumentsAt (const juce::File& folder) { platform::setShellFolderOverride (platform::ShellFolder::documents, folder); }
    ~DocumentsAt() { platform::setShellFolderOverride (platform::ShellFolder::documents, {}); }
};

/** The wall clock fixed to one value for one scope. */
struct ClockAt
{
    explicit ClockAt (int64_t millis) { platform::setCurrentTimeSource ([millis] { return millis; }); }
    ~ClockAt() { platform::setCurrentTimeSource (nullptr); }
};

/** A processor without a bank and without the book's hook, with the base
    melody above, style 4 and form 1, writing into its own documents. */
struct GeneratingProcessor : ::testing::Test
{
    juce::File documents = testing_support::freshFolder ("documents");
    DocumentsAt documentsAt { documents };
    MelvaneProcessor p { MultiSampler::StartupBank::none };

    void SetUp() override
    {
        p.generationHook = nullptr;
        p.baseMelody = baseMelody();
        p.style = 4;
        p.formIndex = 1;
    }

    juce::File orchestraFile() const { return documents.getChildFile ("Quillmere").getChildFile ("orquesta.mid"); }
};

/** Every note and controller event of a generation, one per line, then its
    report (built in a std::string: juce::String grows by exact sizes, which
    makes a long dump quadratic). */
inline juce::String dump (const PartNoteLists& parts, const PartControllerLanes& lanes, const juce::String& report)
{
    std::string text;
    for (size_t p = 0; p < parts.size(); ++p)
        for (const auto& n : parts[p])
            text += "n " + std::to_string (p) + " " + std::to_string (n.pitch) + " " + std::to_string (n.start) + " "
                  + std::to_string (n.length) + " " + std::to_string (n.velocity) + " " + std::to_string (n.articulation) + "\n";
    for (size_t p = 0; p < lanes.size(); ++p)
        for (const auto& e : lanes[p])
            text += "c " + std::to_string (p) + " " + std::to_string (e.tick) + " " + std::to_string (e.type) + " "
                  + std::to_string (e.value) + "\n";
    return juce::String::fromUTF8 (text.c_str()) + report;
}

inline juce::String dump (const MelvaneProcessor& p) { return dump (p.parts, p.controllerLanes, p.report); }

inline int32_t totalBars (const Form& form)
{
    int32_t bars = 0;
    for (const auto& s : form.sections)
        bars += s.bars;
    return bars;
}

/** Chords as the python3-mido readers in tests/data take them: a row each of
    start and length in ticks, the root, third, fifth and seventh pitch
    classes (chordTones), and whether the chord sounds its seventh. */
inline juce::Array<juce::var> chordRows (const std::vector<Chord>& chords)
{
    juce::Array<juce::var> list;
    for (const auto& c : chords)
    {
        const auto t = chordTones (c);
        juce::Array<juce::var> row;
        for (const int v : { c.start, c.length, t[0], t[1], t[2], t[3] })
            row.add (v);
        row.add (c.seventh);
        list.add (row);
    }
    return list;
}

/** A file's bytes, for byte-for-byte comparisons. */
inline juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

/** Every kept variation, in list order. */
inline std::vector<GenerationRecord> variationsOf (MelvaneProcessor& p)
{
    std::vector<GenerationRecord> all;
    for (int32_t i = 0; i < p.getNumVariations(); ++i)
        all.push_back (p.getVariation (i));
    return all;
}

/** The failure of a run whose "orquesta.mid" is taken by a folder: the
    export's text, then the file's path and the system's reason. */
inline ::testing::AssertionResult saysTheOrchestraFileIsAFolder (const std::string& failure)
{
    const auto expected = "No se ha podido escribir el archivo MIDI en la carpeta de salida: "
                        + getOutputFolder().getChildFile ("orquesta.mid").getFullPathName().toStdString()
                        + ": " + std::strerror (EISDIR);
    if (failure == expected)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << failure << "\" instead of \"" << expected << "\"";
}

} // namespace generation_kit
