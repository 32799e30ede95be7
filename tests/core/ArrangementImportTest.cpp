// Importing an ordinary band arrangement: a drum track on channel 10 is
// neither the melody nor pitched material, whatever its note count.

#include "tests/core/GenerationTestKit.h"
#include "tests/engine/PythonReference.h"
#include "tests/export/MidiReadBack.h"

using namespace generation_kit;

TEST_F (GeneratingProcessor, ABusierDrumTrackOnChannelTenNeverBecomesTheMelody)
{
    const auto file = testing_support::freshFolder ("band").getChildFile ("band.mid");
    const auto tune = testing_support::runPython (
        { testing_support::repositoryRoot().getChildFile ("tests/data/band_with_drums_fixture.py").getFullPathName(),
          file.getFullPathName() });
    ASSERT_TRUE (tune.has_value());

    p.learn = false;
    ASSERT_TRUE (p.importMidiFile (file));

    juce::StringArray melody;
    for (const auto& n : p.baseMelody.notes)
        melody.add (juce::String (n.pitch));
    EXPECT_EQ (melody.joinIntoString (" "), tune->trim());
    ASSERT_EQ (p.importedMaterial.size(), 1u); // the drums are not pitched material either
    EXPECT_EQ (p.importedMaterial[0].name, "Bass");
    EXPECT_EQ (p.baseMelody.root, 0);

    // The piece made from it is in the tune's key, C major, as the file says.
    ASSERT_TRUE (p.orchestrate (1234));
    const auto summary = midi_readback::summarise ("mido", orchestraFile());
    EXPECT_TRUE (summary.contains ("\n  key @0 0 major\n")) << summary.substring (0, 400);
}

TEST_F (GeneratingProcessor, ImportedTracksLongerThanThePieceStopForItsClosingChord)
{
    // A bass line on E and B (the dominant's notes in A minor, the fifth of
    // C) that runs far beyond the piece: without an end of its own it would
    // play on under and after the closing chord.
    ImportedTrack bass;
    bass.name = "Bajo largo";
    for (int32_t beat = 0; beat < 4 * 400; ++beat)
        bass.notes.push_back ({ beat % 2 == 0 ? 40 : 47, beat * 480, 480, 80, 0 });
    p.importedMaterial = { bass };
    p.useImported = true;
    ASSERT_TRUE (p.orchestrate (1234));

    const auto read = testing_support::runPython (
        { testing_support::repositoryRoot().getChildFile ("tests/data/final_chord.py").getFullPathName(),
          orchestraFile().getFullPathName() });
    ASSERT_TRUE (read.has_value());
    const auto fields = juce::StringArray::fromTokens (read->trim(), " ", "");
    ASSERT_EQ (fields.size(), 8) << *read;
    EXPECT_EQ (fields[1], "C");
    EXPECT_EQ (fields[2], "0"); // the closing chord's lowest note is the tonic

    const int32_t end = p.timeline.endTick();
    for (const auto& n : p.parts[17])
        EXPECT_LE (n.start + n.length, end);
}
