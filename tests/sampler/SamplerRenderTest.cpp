#include "sampler/MultiSampler.h"
#include "tests/sampler/EngineTestRig.h"
#include "tests/sampler/SoundMeasure.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace testing_support;
using juce::MidiMessage;

namespace
{
    /** An engine over a bank of sine presets, prepared for blocks of blockSize. */
    struct Prepared : EngineRig
    {
        explicit Prepared (int blockSize = 512, int presets = 40, double rate = 44100.0)
        {
            sampler->prepareToPlay (rate, blockSize);
            sampler->setReverbMix (0.0f);
            EXPECT_TRUE (load (sinePresets (presets)));
        }
    };
}

TEST (SamplerRender, PartListRoutesNotesAndProgramChangesBeyondChannelSixteen)
{
    Prepared rig;
    auto& s = *rig.sampler;

    // A note-on on channel 1 carried to part 30 sounds there, not on part 0.
    rig.block (512, { { 0, MidiMessage::noteOn (1, 60, 1.0f), 30 } });
    EXPECT_EQ (rig.activeVoices (30), 1);
    EXPECT_EQ (rig.activeVoices (0), 0);

    // Program changes follow the part list too, so parts 16..35 can change preset.
    rig.block (512, { { 0, MidiMessage::programChange (16, 5), 20 }, { 0, MidiMessage::programChange (3, 7), 29 } });
    EXPECT_EQ (s.getPartPreset (20), 5);
    EXPECT_EQ (s.getPartPreset (29), 7);
    EXPECT_EQ (s.getPartPreset (2), fenwald::defaultInstrument[2]);

    // Without a part list (or a negative entry) the channel decides.
    rig.block (512, { { 0, MidiMessage::programChange (3, 9) } }, 2, false);
    EXPECT_EQ (s.getPartPreset (2), 9);
    rig.block (512, { { 0, MidiMessage::noteOn (4, 60, 1.0f), -1 } });
    EXPECT_EQ (rig.activeVoices (3), 1);
}

TEST (SamplerRender, BankSelectAndProgramChooseThePreset)
{
    SoundFontWriter w;
    const int sample = w.addSample ("s", SoundFontWriter::sine (441.0, 44100, 4410), 44100, 69);
    SoundFontWriter::Zone z;
    z.sample = sample;
    const int inst = w.addInstrument ("i", { z });
    w.addPreset ("Drums", 128, 0, { inst }); // a General MIDI kit ahead of the piano
    w.addPreset ("Piano", 0, 0, { inst });
    w.addPreset ("Piano2", 1, 0, { inst });
    w.addPreset ("Harp", 0, 46, { inst });

    EngineRig rig;
    rig.sampler->prepareToPlay (44100.0, 512);
    ASSERT_TRUE (rig.load (w));
    auto& s = *rig.sampler;

    struct Case { std::vector<TestEvent> events; int expectedPreset; int expectedBank; };
    const Case cases[] = {
        { { { 0, MidiMessage::programChange (1, 46), 0 } }, 3, 0 },
        { { { 0, MidiMessage::programChange (1, 0), 0 } }, 1, 0 },   // bank 0's piano, not the kit of bank 128
        { { { 0, MidiMessage::controllerEvent (1, 32, 1), 0 }, { 1, MidiMessage::programChange (1, 0), 0 } }, 2, 1 },
        { { { 0, MidiMessage::programChange (1, 1), 0 } }, 1, 1 },   // nothing in bank 1 program 1: index 1
        { { { 0, MidiMessage::programChange (1, 90), 0 } }, 1, 1 },  // no match, beyond the presets: unchanged
        { { { 0, MidiMessage::controllerEvent (1, 0, 2), 0 } }, 1, (2 << 7) | 1 },
        { { { 0, MidiMessage::controllerEvent (1, 0, 1), 0 }, { 0, MidiMessage::controllerEvent (1, 32, 0), 0 },
            { 0, MidiMessage::programChange (1, 0), 0 } }, 0, 128 },
    };
    for (const auto& c : cases)
    {
        rig.block (512, c.events);
        EXPECT_EQ (s.getPartPreset (0), c.expectedPreset);
        EXPECT_EQ (s.getPartBankSelect (0), c.expectedBank);
    }
}

TEST (SamplerRender, ExpressionRampsTheGainFromItsSampleOn)
{
    Prepared rig;
    auto& s = *rig.sampler;
    const int ramp = (int) (44100.0 * 0.02); // 882 samples
    const float target = std::pow (55.0f / 110.0f, 1.6f);

    rig.block (512, { { 0, MidiMessage::noteOn (6, 69, 1.0f), 5 }, { 100, MidiMessage::controllerEvent (6, 11, 55), 5 } });
    EXPECT_NEAR (s.getRampedGain (5), 1.0f + (target - 1.0f) * 412.0f / ramp, 1e-5f);
    // Each stretch moves by its share of the distance still left.
    const float first = 1.0f + (target - 1.0f) * 412.0f / ramp;
    rig.block (512);
    EXPECT_NEAR (s.getRampedGain (5), first + (target - first) * 512.0f / ramp, 1e-5f);
    for (int i = 0; i < 20; ++i)
        rig.block (512);
    EXPECT_NEAR (s.getRampedGain (5), target, 1e-3f);

    // Controller 1 at 0 without controller 11: 0.45.
    rig.block (512, { { 0, MidiMessage::controllerEvent (8, 1, 0), 7 } });
    for (int i = 0; i < 12; ++i)
        rig.block (512);
    EXPECT_NEAR (s.getRampedGain (7), 0.45f, 1e-3f);

    // A reset returns every controller gain to 1 at once.
    s.resetRequested = true;
    rig.block (512);
    EXPECT_EQ (s.getRampedGain (5), 1.0f);
    EXPECT_EQ (s.getRampedGain (7), 1.0f);
    EXPECT_FALSE (s.resetRequested.load());
}

TEST (SamplerRender, ExpressionShapesTheRenderedLevel)
{
    Prepared rig (2048);
    const auto out = rig.blocks (12, 2048, { { 0, MidiMessage::noteOn (1, 69, 1.0f), 0 },
                                             { 1500, MidiMessage::controllerEvent (1, 11, 55), 0 } });
    // Before the controller and long after its ramp the level differs by the curve's gain.
    const double before = rmsDb (out.getReadPointer (0, 600), 900);
    const double after = rmsDb (out.getReadPointer (0, 12000), 4400);
    EXPECT_NEAR (after - before, 20.0 * std::log10 (std::pow (0.5, 1.6)), 0.1);
}

TEST (SamplerRender, ArticulationsWriteTheSettingsTheNoteReads)
{
    Prepared rig (44100);
    auto& s = *rig.sampler;
    auto& settings = s.getPartSettings (4);

    s.setPartArticulation (4, articulationVibrato);
    rig.block (512, { { 0, MidiMessage::noteOn (5, 60, 1.0f), 4 } });
    EXPECT_EQ (settings.vibratoDepth.load(), 22.0f);
    EXPECT_EQ (settings.vibratoRate.load(), 5.4f);

    // Staccato resets depth and scale but keeps the rate last written.
    s.setPartArticulation (4, articulationStaccato);
    rig.block (512, { { 0, MidiMessage::noteOn (5, 62, 1.0f), 4 }, { 0, MidiMessage::controllerEvent (5, 85, 74), 4 } });
    EXPECT_EQ (settings.releaseScale.load(), 0.28f);
    EXPECT_EQ (settings.vibratoDepth.load(), 0.0f);
    EXPECT_EQ (settings.vibratoRate.load(), 5.4f);
    EXPECT_EQ (settings.fineTune.load(), 0.0f); // the controller came after the note-on

    // Controller 85 at 74 adds 10 cents to every later note.
    rig.block (512, { { 0, MidiMessage::noteOn (5, 64, 1.0f), 4 } });
    EXPECT_EQ (settings.fineTune.load(), 10.0f);

    s.setPartArticulation (4, articulationMarcato);
    rig.block (512, { { 0, MidiMessage::noteOn (5, 65, 1.0f), 4 } });
    EXPECT_EQ (settings.releaseScale.load(), 0.55f);
    EXPECT_EQ (settings.attackSpeed.load(), 2.4f);
}

TEST (SamplerRender, AutoArticulationMeasuresEachNoteAndSimultaneousNotesKeepTheirOwn)
{
    // A sine with a 4 s release, so that a released note still sounds at the block's end.
    SoundFontWriter w;
    const int sample = w.addSample ("s", SoundFontWriter::sine (441.0, 44100, 8820), 44100, 69, 4410, 8810);
    SoundFontWriter::Zone z;
    z.sample = sample;
    z.generators = { { 54, 1 }, { 38, 2400 } };
    w.addPreset ("Long", 0, 0, { w.addInstrument ("i", { z }) });

    EngineRig rig;
    rig.sampler->prepareToPlay (44100.0, 44100); // one-second blocks
    ASSERT_TRUE (rig.load (w));
    auto& s = *rig.sampler;

    // Two notes start on the same sample: one ends 2205 samples (0.05 s)
    // later, the other lasts to the end of the block (1 s).
    rig.block (44100, { { 100, MidiMessage::noteOn (1, 60, 1.0f), 0 },
                        { 100, MidiMessage::noteOn (1, 64, 1.0f), 0 },
                        { 2305, MidiMessage::noteOff (1, 60), 0 } });

    struct Case { int blockLength; int noteOff; float release, attack; };
    // Direct calls for the length classes. A note that outlasts its block
    // starts with the bank's own release and attack, whatever the block's
    // length: its release is decided at its note-off.
    for (const auto& c : { Case { 44100, 2205, 0.25f, 1.6f }, Case { 44100, 8000, 0.55f, 1.2f },
                           Case { 44100, 20000, 1.0f, 1.0f }, Case { 44100, -1, 1.0f, 1.0f }, Case { 3000, -1, 1.0f, 1.0f } })
    {
        std::vector<MultiSampler::PartEvent> events { { 0, MidiMessage::noteOn (1, 70, 1.0f) } };
        if (c.noteOff >= 0)
            events.push_back ({ c.noteOff, MidiMessage::noteOn (1, 70, (juce::uint8) 0) });
        ASSERT_TRUE (s.chooseAutoArticulation (9, events, 0, c.blockLength));
        EXPECT_EQ (s.getPartSettings (9).releaseScale.load(), c.release) << c.noteOff;
        EXPECT_EQ (s.getPartSettings (9).attackSpeed.load(), c.attack) << c.noteOff;
    }
    std::vector<MultiSampler::PartEvent> offOnly { { 0, MidiMessage::noteOff (1, 70) } };
    EXPECT_FALSE (s.chooseAutoArticulation (9, offOnly, 0, 512));
    EXPECT_FALSE (s.chooseAutoArticulation (40, offOnly, 0, 512));

    // Each note keeps the scale of its own length: 0.25 for the short one
    // (now in its 1 s release); the one still held has the bank's release
    // until its note-off in the next block, 1 s after its start, gives it 1.45.
    auto* shortNote = rig.voicePlaying (0, 60);
    auto* longNote = rig.voicePlaying (0, 64);
    ASSERT_NE (shortNote, nullptr);
    ASSERT_NE (longNote, nullptr);
    EXPECT_EQ (shortNote->getEnvelopeState(), fenwald::OrchestraVoice::releaseStage);
    EXPECT_DOUBLE_EQ (shortNote->getReleaseScale(), (double) 0.25f);
    EXPECT_DOUBLE_EQ (longNote->getReleaseScale(), 1.0);
    rig.block (512, { { 100, MidiMessage::noteOff (1, 64), 0 } });
    EXPECT_EQ (longNote->getEnvelopeState(), fenwald::OrchestraVoice::releaseStage);
    EXPECT_DOUBLE_EQ (longNote->getReleaseScale(), (double) 1.45f);
}

TEST (SamplerRender, ResetRecentresThePitchWheelOfEveryChannel)
{
    Prepared rig;
    auto& s = *rig.sampler;
    rig.block (512, { { 0, MidiMessage::pitchWheel (16, 16383), 25 } });
    rig.block (512, { { 0, MidiMessage::noteOn (16, 69, 1.0f), 25 } });
    auto* bent = rig.voicePlaying (25, 69);
    ASSERT_NE (bent, nullptr);
    EXPECT_GT (bent->getRatio(), 1.1);

    s.resetRequested = true;
    rig.block (512);
    EXPECT_NEAR (bent->getRatio(), 1.0, 1e-9);
}

TEST (SamplerRender, OutputChannelsBeyondTwoStaySilentAndMonoTakesTheLeft)
{
    SoundFontWriter w;
    const int sample = w.addSample ("s", SoundFontWriter::sine (441.0, 44100, 8820), 44100, 69, 4410, 8810);
    SoundFontWriter::Zone z;
    z.sample = sample;
    z.generators = { { 54, 1 }, { 17, 500 } }; // hard right
    w.addPreset ("Right", 0, 0, { w.addInstrument ("i", { z }) });

    EngineRig rig;
    rig.sampler->prepareToPlay (44100.0, 512);
    rig.sampler->setReverbMix (0.0f);
    ASSERT_TRUE (rig.load (w));

    const auto six = rig.block (512, { { 0, MidiMessage::noteOn (1, 69, 1.0f), 0 } }, 6);
    EXPECT_EQ (peakOf (six.getReadPointer (0), 512), 0.0f);
    EXPECT_GT (peakOf (six.getReadPointer (1), 512), 0.01f);
    for (int c = 2; c < 6; ++c)
        EXPECT_EQ (peakOf (six.getReadPointer (c), 512), 0.0f) << c;

    const auto mono = rig.block (512, {}, 1);
    EXPECT_EQ (peakOf (mono.getReadPointer (0), 512), 0.0f); // only the (silent) left mix channel
}

TEST (SamplerRender, ALongerBlockThanPreparedIsRenderedInPiecesWithEventsInPlace)
{
    for (const int prepared : { 256, 2048 })
    {
        Prepared rig (prepared);
        const auto out = rig.block (2000, { { 700, MidiMessage::noteOn (1, 69, 1.0f), 0 } });
        // The SoundFont's default delay of 0.98 ms (43 samples) comes first.
        EXPECT_NEAR (onsetSample (out.getReadPointer (0), 2000, 1.0e-7f), 744, 2) << prepared;
        EXPECT_GT (rmsDb (out.getReadPointer (0, 1200), 800), -30.0);
    }
}

TEST (SamplerRender, MasterGainAndLevelScaleTheMix)
{
    double levels[2] {};
    for (int i = 0; i < 2; ++i)
    {
        Prepared rig;
        rig.sampler->setMasterGain (i == 0 ? 1.0f : 2.0f);
        const auto out = rig.blocks (10, 512, { { 0, MidiMessage::noteOn (1, 69, 1.0f), 0 } });
        levels[i] = rmsDb (out.getReadPointer (0, 2000), 2000);
    }
    EXPECT_NEAR (levels[1] - levels[0], 6.02, 0.05);
}
