// A refused host state leaves what the instance holds as it was, and that is
// what the host's next copy holds. Only an instance that holds nothing of
// the user's (as a DAW makes it to open a song) hands the refused bytes back
// instead, and what is not the user's doing (the start-up bank arriving in
// the background, another instance learning, the interface language) does
// not end that.

#include "engine/LearnedStyle.h"
#include "language/Translation.h"
#include "tests/TestEnvironment.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/core/RefusedStates.h"
#include "tests/core/StartUpBank.h"

#include <gtest/gtest.h>

#include <functional>

using namespace refused_states;
using startup_bank::landBank;

namespace
{
    const std::string damagedText = "El proyecto no se puede leer: uno de sus textos guardados está dañado y no se puede descifrar.";

    struct RefusedOverOpenWork : ::testing::Test
    {
        const juce::MemoryBlock refused = withDamagedChapter (usersState());

        void SetUp() override
        {
            LearnedStyle::resetInstance();
            MelvaneProcessor::refusedStatesFolder().deleteRecursively();
            ASSERT_FALSE (refused.isEmpty());
        }
        void TearDown() override { LearnedStyle::resetInstance(); }

        void refuse (MelvaneProcessor& p) const { p.setStateInformation (refused.getData(), static_cast<int> (refused.getSize())); }

    };
}

TEST_F (RefusedOverOpenWork, WhatTheInstanceHoldsIsWhatTheHostSavesAfterARefusal)
{
    const struct
    {
        const char* what;
        std::function<void (MelvaneProcessor&)> hold;
        std::function<void (MelvaneProcessor&)> expectHeld;
    } cases[] {
        { "a 16-note melody",
          [] (MelvaneProcessor& p) { const StateLock lock (p.stateLock); p.baseMelody = generation_kit::baseMelody(); },
          [] (MelvaneProcessor& r) { EXPECT_EQ (r.baseMelody.notes.size(), 16u); } },
        { "a project the host gave before",
          [] (MelvaneProcessor& p) { const auto good = usersState(); p.setStateInformation (good.getData(), static_cast<int> (good.getSize())); },
          [] (MelvaneProcessor& r) { EXPECT_EQ (r.tempo, 97); EXPECT_EQ (r.getBookSession()->nombre, "Faro"); } },
        { "the master volume alone",
          [] (MelvaneProcessor& p) { p.sampler.setMasterGain (0.29f); },
          [] (MelvaneProcessor& r) { EXPECT_NEAR (r.sampler.getMasterGain(), 0.29f, 1.0e-4f); } },
        { "a chapter pasted",
          [] (MelvaneProcessor& p) { const StateLock lock (p.stateLock); p.getBookSession()->texto = "Un capítulo pegado."; },
          [] (MelvaneProcessor& r) { EXPECT_EQ (r.getBookSession()->texto, "Un capítulo pegado."); } },
        { "a change taken back",
          [] (MelvaneProcessor& p) { p.setGeneratorSetting (MelvaneProcessor::GeneratorSetting::tonic, 7); ASSERT_TRUE (p.undo()); },
          [] (MelvaneProcessor& r) { EXPECT_NE (r.genTonic, 7); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MelvaneProcessor::refusedStatesFolder().deleteRecursively();
        MelvaneProcessor p (MultiSampler::StartupBank::none);
        c.hold (p);
        const auto before = hostCopy (p);
        (void) p.takeLoadNotice();

        refuse (p);
        EXPECT_EQ (p.projectReadFailure, damagedText);
        EXPECT_FALSE (p.holdsRefusedHostState());
        const auto copy = hostCopy (p);
        EXPECT_TRUE (copy == before) << copy.getSize() << " bytes, " << before.getSize() << " before the refusal";
        c.expectHeld (*generation_kit::readBackByHost (p));

        // The refused bytes are kept all the same, and the window says so.
        const auto kept = keptFiles();
        ASSERT_EQ (kept.size(), 1);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (kept[0].loadFileAsData (onDisk));
        EXPECT_TRUE (onDisk == refused);
        const auto notice = p.takeLoadNotice();
        EXPECT_EQ (notice.refusal, damagedText);
        EXPECT_EQ (notice.keptAt, juce::StringArray (kept[0].getFullPathName()));
        EXPECT_FALSE (notice.handedBack);
        EXPECT_TRUE (notice.openWorkKept);
    }
}

TEST_F (RefusedOverOpenWork, AFreshInstanceHandsTheRefusedBytesBackThroughWhatIsNotTheUsersDoing)
{
    const struct
    {
        const char* what;
        MultiSampler::StartupBank startup;
        std::function<void (MelvaneProcessor&)> beforeTheState;
        std::function<void (MelvaneProcessor&, const juce::File& bank)> afterTheState;
    } cases[] {
        { "nothing else", MultiSampler::StartupBank::none, nullptr, nullptr },
        { "the start-up bank, given the state as it loads", MultiSampler::StartupBank::searchDefault, nullptr,
          [] (MelvaneProcessor& p, const juce::File&) { landBank (p); } },
        { "the start-up bank, landed before the state", MultiSampler::StartupBank::searchDefault,
          [] (MelvaneProcessor& p) { landBank (p); }, nullptr },
        // The start-up bank's own loader and notification, for certain after the state.
        { "a bank put in place by the loader after the state", MultiSampler::StartupBank::none, nullptr,
          [] (MelvaneProcessor& p, const juce::File& bank)
          {
              p.sampler.loadBankInBackground (bank);
              landBank (p);
          } },
        { "another instance learning a style", MultiSampler::StartupBank::none,
          [] (MelvaneProcessor&) { LearnedStyle::instance().learnFromNotes (generation_kit::baseMelody().notes, 480); },
          [] (MelvaneProcessor&, const juce::File&) { LearnedStyle::instance().learnFromNotes (generation_kit::dMinorMelody().notes, 480); } },
        { "the interface language changing", MultiSampler::StartupBank::none,
          [] (MelvaneProcessor&) { setLanguage (1); },
          [] (MelvaneProcessor&, const juce::File&) { setLanguage (0); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        LearnedStyle::resetInstance();
        const startup_bank::StartUpBankGiven bank;
        MelvaneProcessor p (c.startup);
        if (c.beforeTheState)
            c.beforeTheState (p);
        refuse (p);
        EXPECT_TRUE (p.holdsRefusedHostState());
        if (c.afterTheState)
            c.afterTheState (p, bank.bank);
        EXPECT_TRUE (hostCopy (p) == refused);
        EXPECT_TRUE (hostCopy (p) == refused);
        EXPECT_TRUE (p.holdsRefusedHostState());
        const auto notice = p.takeLoadNotice();
        EXPECT_TRUE (notice.handedBack);
        EXPECT_FALSE (notice.openWorkKept);
    }
}
