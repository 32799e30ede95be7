// When a part's 32 voices are all sounding, a new note takes a voice from an
// older one: first a voice already playing the same note, then the oldest
// released note, then the oldest note without a key down, then the oldest
// other note; the lowest and the highest held notes sound on as long as
// anything else can go.

#include "tests/sampler/EngineTestRig.h"
#include "tests/sampler/SoundFontWriter.h"

#include <gtest/gtest.h>

using testing_support::EngineRig;
using testing_support::TestEvent;

namespace
{
    bool sounding (const EngineRig& rig, int note)
    {
        const auto* voice = rig.voicePlaying (0, note);
        return voice != nullptr && voice->isVoiceActive();
    }
}

TEST (VoiceStealing, NewNotesTakeTheOldestVoicesAndKeepTheBassAndTheTop)
{
    EngineRig rig;
    rig.sampler->prepareToPlay (44100.0, 512);
    // A looped sine with a release of one second: a released note rings on.
    ASSERT_TRUE (rig.sampler->loadBank (testing_support::writeSineBank (rig.folder.getChildFile ("sine.sf2"), { { 38, 0 } })));

    // 32 held notes, 40 first: every voice of part 0 sounds.
    std::vector<TestEvent> chord;
    for (int k = 0; k < 32; ++k)
        chord.push_back ({ k, juce::MidiMessage::noteOn (1, 40 + k, 0.8f), 0 });
    rig.block (512, chord);
    ASSERT_EQ (rig.activeVoices (0), 32);

    // A new note takes the oldest voice that is neither the lowest (40) nor
    // the highest (71) held note.
    rig.block (512, { { 0, juce::MidiMessage::noteOn (1, 90, 0.8f), 0 } });
    EXPECT_TRUE (sounding (rig, 90));
    EXPECT_FALSE (sounding (rig, 41));
    EXPECT_TRUE (sounding (rig, 40));
    EXPECT_TRUE (sounding (rig, 71));
    EXPECT_TRUE (sounding (rig, 42));

    // A released note, still in its tail, goes before any held one.
    rig.block (512, { { 0, juce::MidiMessage::noteOff (1, 60), 0 } });
    ASSERT_TRUE (sounding (rig, 60)); // its release is still ringing
    rig.block (512, { { 0, juce::MidiMessage::noteOn (1, 91, 0.8f), 0 } });
    EXPECT_TRUE (sounding (rig, 91));
    EXPECT_FALSE (sounding (rig, 60));
    EXPECT_TRUE (sounding (rig, 42));

    // A note played again takes its own voice.
    rig.block (512, { { 0, juce::MidiMessage::noteOn (1, 55, 0.8f), 0 } });
    EXPECT_TRUE (sounding (rig, 55));
    EXPECT_TRUE (sounding (rig, 42));
    EXPECT_EQ (rig.activeVoices (0), 32);

    // The lowest and the highest notes have sounded throughout.
    EXPECT_TRUE (sounding (rig, 40));
    EXPECT_TRUE (sounding (rig, 71));
}
