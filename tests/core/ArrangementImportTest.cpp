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
