// An SFZ folder through the engine: loaded lazily, preloaded for the parts'
// presets, and played with the nearest region up to an octave outside.

#include "sampler/MultiSampler.h"
#include "tests/sampler/EngineTestRig.h"
#include "tests/sampler/SoundFontWriter.h"
#include "tests/sampler/SoundMeasure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace testing_support;
using juce::MidiMessage;

TEST (SfzEngine, PresetsArePreloadedAndNotesFindTheNearestRegion)
{
    EngineRig rig;
    const auto bank = rig.folder.getChildFile ("orquesta");
    bank.getChildFile ("samples").createDirectory();
    ASSERT_TRUE (writeSineWav (bank.getChildFile ("samples/sine 441.wav"), 441.0, 8820));
    bank.getChildFile ("cuerdas.sfz").replaceWithText (
        "<control> default_path=samples/\n"
        "<region> sample=sine 441.wav lokey=60 hikey=72 pitch_keycenter=a4 loop_mode=loop_continuous loop_start=4410 loop_end=8809\n");

    auto& s = *rig.sampler;
    s.prepareToPlay (44100.0, 512);
    s.setReverbMix (0.0f);
    ASSERT_TRUE (s.loadBank (bank));
    EXPECT_EQ (s.getStatusText(), "orquesta · 1 instrumentos");
    EXPECT_EQ (s.getPresetName (0), "cuerdas");
    ASSERT_TRUE (s.getBank()->isLazy());
    EXPECT_FALSE (s.getBank()->regionsOf (0).empty()); // preloaded by the load itself

    // 12 keys above the highest mapped key: the highest region, pitched from its root.
    const auto out = rig.blocks (30, 512, { { 0, MidiMessage::noteOn (1, 84, 1.0f), 0 } });
    const double expected = 441.0 * std::pow (2.0, 15.0 / 12.0);
    EXPECT_NEAR (zeroCrossingFrequency (out.getReadPointer (0, 2000), 12000, 44100.0), expected, expected * 0.002);

    // 13 keys above: nothing.
    rig.block (512, { { 0, MidiMessage::noteOff (1, 84), 0 } });
    rig.blocks (10, 512);
    rig.block (512, { { 0, MidiMessage::noteOn (1, 85, 1.0f), 0 } });
    EXPECT_EQ (rig.activeVoices (0), 0);
}
