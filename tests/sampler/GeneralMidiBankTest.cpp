// A SoundFont without a "mapa.json": a bank whose presets carry General MIDI
// numbers plays each part's instrument by its program, whatever the order
// of its presets in the file; one without them keeps the preset positions;
// a map beside the bank still wins.

#include "sampler/GeneralMidiPresets.h"
#include "sampler/MultiSampler.h"
#include "tests/sampler/EngineTestRig.h"
#include "tests/sampler/SoundFontWriter.h"
#include "tests/sampler/SoundMeasure.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace
{
    /** A bank of one looped sine for every preset: bank-0 programs 0..127 in
        reverse order (so that no preset sits at its program's position),
        named "GM" and the program, then the given kits of bank 128. */
    SoundFontWriter generalMidiBank (std::initializer_list<std::pair<int, const char*>> kits)
    {
        SoundFontWriter writer;
        const int sample = writer.addSample ("sine", SoundFontWriter::sine (440.0, 44100, 4410), 44100, 69, 0, 4400);
        const int instrument = writer.addInstrument ("sine", { { 0, 127, 0, 127, sample, { { 54, 1 } } } });
        for (int program = 127; program >= 0; --program)
            writer.addPreset ("GM" + juce::String (program), 0, program, { instrument });
        for (const auto& [program, name] : kits)
            writer.addPreset (name, 128, program, { instrument });
        return writer;
    }

    /** An orchestral bank numbered in file order, bank 0 programs 0..count-1. */
    SoundFontWriter numberedBank (int count)
    {
        SoundFontWriter writer;
        const int sample = writer.addSample ("sine", SoundFontWriter::sine (440.0, 44100, 4410), 44100, 69, 0, 4400);
        const int instrument = writer.addInstrument ("sine", { { 0, 127, 0, 127, sample, { { 54, 1 } } } });
        for (int program = 0; program < count; ++program)
            writer.addPreset ("P" + juce::String (program), 0, program, { instrument });
        return writer;
    }

    juce::String presetOfPart (const MultiSampler& sampler, int part)
    {
        return sampler.getPresetName (sampler.getPartPreset (part));
    }
}

TEST (GeneralMidiBank, PartsPlayTheirProgramWhereverThePresetSits)
{
    EngineRig rig;
    ASSERT_TRUE (rig.load (generalMidiBank ({ { 0, "Standard" }, { 48, "Orchestra" } })));
    EXPECT_EQ (rig.sampler->getPresetRule(), fenwald::PresetRule::generalMidi);
    EXPECT_FALSE (rig.sampler->isBankMapLoaded());
    EXPECT_EQ (rig.sampler->getStatusText(), "test.sf2 · 130 instrumentos");

    // Each part's default instrument: flute 73, violin 40, tuba 58, timpani
    // 47, harp 46, piano 0, celesta 8, organ 19, choir 52; the concert bass
    // drum the orchestral kit, the toms the standard kit.
    const struct { int part; const char* preset; } cases[] = {
        { 0, "GM73" }, { 1, "GM68" }, { 2, "GM71" }, { 3, "GM70" }, { 4, "GM60" }, { 5, "GM56" }, { 6, "GM57" },
        { 7, "GM58" }, { 8, "GM47" }, { 9, "GM46" }, { 10, "GM0" }, { 11, "GM40" }, { 13, "GM41" }, { 14, "GM42" },
        { 15, "GM43" }, { 17, "GM70" }, { 18, "GM69" }, { 19, "GM72" }, { 20, "GM71" }, { 21, "GM8" }, { 22, "GM19" },
        { 23, "GM52" }, { 24, "Orchestra" }, { 26, "Standard" }, { 31, "Standard" }, { 35, "Orchestra" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (presetOfPart (*rig.sampler, c.part), c.preset) << "part " << c.part;

    // The numbers a generation gives: the tuba given the timpani's 40 plays the tuba.
    EXPECT_EQ (rig.sampler->getPresetName (rig.sampler->presetForInstrument (7, 40)), "GM58");
    EXPECT_EQ (rig.sampler->getPresetName (rig.sampler->presetForInstrument (8, 40)), "GM47");
    EXPECT_EQ (rig.sampler->getPresetName (rig.sampler->presetForInstrument (12, 13)), "GM49");

    // A mapped part sounds: the flute's note on both channels.
    rig.sampler->prepareToPlay (44100.0, 512);
    const auto out = rig.block (4096, { { 0, juce::MidiMessage::noteOn (1, 72, 0.8f), 0 } });
    EXPECT_GT (rmsDb (out.getReadPointer (0), 4096), -40.0);
    EXPECT_GT (rmsDb (out.getReadPointer (1), 4096), -40.0);
}

TEST (GeneralMidiBank, WhatTheBankLacksDecidesTheRule)
{
    struct Case
    {
        const char* name;
        SoundFontWriter bank;
        const char* map;                // "mapa.json" beside the bank, or nullptr
        fenwald::PresetRule rule;
        const char* flute;              // part 0's preset
        const char* bassDrum;           // part 24's preset
    };
    const Case cases[] = {
        // Without the orchestral kit the concert drums play the standard one.
        { "standard kit only", generalMidiBank ({ { 0, "Standard" } }), nullptr, fenwald::PresetRule::generalMidi, "GM73", "Standard" },
        { "another kit only", generalMidiBank ({ { 25, "TR 808" } }), nullptr, fenwald::PresetRule::generalMidi, "GM73", "TR 808" },
        // An orchestral bank numbered 0..39 in file order is no General MIDI bank.
        { "numbered in file order", numberedBank (40), nullptr, fenwald::PresetRule::position, "P15", "P36" },
        // A map beside the bank wins; one that cannot be read leaves the programs.
        { "General MIDI bank with a map", generalMidiBank ({ { 0, "Standard" } }), R"({"instrumentos": {"15": "GM72", "36": "GM47"}})",
          fenwald::PresetRule::bankMap, "GM72", "GM47" },
        { "General MIDI bank with a broken map", generalMidiBank ({ { 0, "Standard" } }), R"({"instrumentos": )",
          fenwald::PresetRule::generalMidi, "GM73", "Standard" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EngineRig rig;
        if (c.map != nullptr)
            rig.folder.getChildFile ("mapa.json").replaceWithText (c.map);
        ASSERT_TRUE (rig.load (c.bank));
        EXPECT_EQ (rig.sampler->getPresetRule(), c.rule);
        EXPECT_EQ (presetOfPart (*rig.sampler, 0), c.flute);
        EXPECT_EQ (presetOfPart (*rig.sampler, 24), c.bassDrum);
        if (c.map != nullptr && c.rule == fenwald::PresetRule::generalMidi)
            EXPECT_TRUE (rig.sampler->getStatusText().endsWith ("mapa.json no se pudo leer y no se usa")) << rig.sampler->getStatusText();
    }
}

TEST (GeneralMidiBank, AnSfzBankKeepsItsPositions)
{
    EngineRig rig;
    ASSERT_TRUE (writeSineWav (rig.folder.getChildFile ("sfz/la.wav")));
    rig.folder.getChildFile ("sfz/flauta.sfz").replaceWithText ("<region> sample=la.wav pitch_keycenter=69\n");
    ASSERT_TRUE (rig.sampler->loadBank (rig.folder.getChildFile ("sfz")));
    EXPECT_EQ (rig.sampler->getPresetRule(), fenwald::PresetRule::position);
}
