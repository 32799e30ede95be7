// A fresh instance, its window open, given a state it refuses: the host gets
// the refused bytes back while the user only looks, and whatever the user
// then changes through the window reaches the host's next copy, whether the
// change records an undo step or not.

#include "core/StateLock.h"
#include "editor/BaseGenView.h"
#include "editor/BounceView.h"
#include "editor/CapituloView.h"
#include "editor/OrchestrateView.h"
#include "engine/LearnedStyle.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/core/RefusedStates.h"
#include "tests/core/StartUpBank.h"
#include "tests/editor/CapituloViewKit.h"
#include "tests/editor/EditorTestKit.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using editor_kit::click;
using namespace refused_states;

namespace
{
    // These are tab indices for showCombinedTab.
    enum Tab { chapterTab = 0, listenTab = 1, exportTab = 2, baseTab = 4 };

    /** A fresh instance as a DAW makes it to open a song (the start-up bank
        given by the test arriving in the background), its window open,
        handed a state it refuses. */
    struct RefusedStateThenAChange : ::testing::Test
    {
        juce::File documents = testing_support::freshFolder ("documents");
        // Members are built in order, so the documents folder exists before DocumentsAt is given
        // it.
        generation_kit::DocumentsAt documentsAt { documents };
        // The refused bytes are built once per fixture and compared against every host copy.
        const juce::MemoryBlock refused = withDamagedChapter (usersState());
        std::unique_ptr<startup_bank::StartUpBankGiven> startUpBank;
        std::unique_ptr<MelvaneProcessor> p;
        std::unique_ptr<MelvaneEditor> editor;

        void open()
        {
            // The LearnedStyle instance is reset so a case does not see what an earlier case
            // learned.
            LearnedStyle::resetInstance();
            // Earlier refusals are cleared from their folder.
            MelvaneProcessor::refusedStatesFolder().deleteRecursively();
            // The old window is dropped before the processor that made it, then the old start-up
            // bank before a new one.
            editor.reset();
            p.reset();
            startUpBank.reset(); // it puts the search places it found back
            startUpBank = std::make_unique<startup_bank::StartUpBankGiven>();
            p = std::make_unique<MelvaneProcessor>();
            editor.reset (dynamic_cast<MelvaneEditor*> (p->createEditor()));
            ASSERT_NE (editor, nullptr);
            editor->setSize (680, 800);
            // The state arrives after the window is open, so the window meets the refusal. The
            // start-up bank lands after that.
            p->setStateInformation (refused.getData(), static_cast<int> (refused.getSize()));
            startup_bank::landBank (*p);
            editor_kit::settle();
        }

        // Teardown runs in reverse order of creation, window first.
        void TearDown() override
        {
            editor.reset();
            p.reset();
            startUpBank.reset();
            LearnedStyle::resetInstance();
        }

        MelvaneEditor::OrchestrateView& listen()
        {
            editor->showCombinedTab (listenTab);
            return editor->getOrchestrateView();
        }

        MelvaneEditor::BaseGenView& base()
        {
            editor->showCombinedTab (baseTab);
            return editor->getBaseGenView();
        }

        /** Six notes played in on the MIDI keyboard during a capture. */
        void capture()
        {
            auto& view = listen();
            // This is a 4096-sample block at 48 kHz. The six notes at i * 600 fall at offsets 0 to
            // 3000, all inside the one processBlock.
            p->prepareToPlay (48000.0, 4096);
            // The first click starts the capture and the second ends it, with the block processed
            // in between.
            click (view.captureButton);
            juce::MidiBuffer midi;
            for (int i = 0; i < 6; ++i)
                midi.addEvent (juce::MidiMessage::noteOn (1, 62 + i, (juce::uint8) 90), i * 600);
            juce::AudioBuffer<float> audio (2, 4096);
            p->processBlock (audio, midi);
            click (view.captureButton);
        }

        /** The preset name a document gives a part. */
        static juce::String presetNameIn (MelvaneProcessor& reader, int part)
        {
            // Returns an empty string when no Part child has that index.
            const auto project = reader.createProjectXml();
            for (const auto& child : project)
                if (child.hasType ("Part") && static_cast<int> (child.getProperty ("index")) == part)
                    return child.getProperty ("presetName").toString();
            return {};
        }
    };
}

TEST_F (RefusedStateThenAChange, LookingAroundTheWindowKeepsHandingTheRefusedBytesBack)
{
    open();
    // The window says the host keeps the bytes.
    EXPECT_TRUE (editor->getOrchestrateView().statusLabel.getText().endsWith (
        juce::String::fromUTF8 ("El anfitrión lo sigue guardando tal cual hasta que cambies el proyecto.")))
        << editor->getOrchestrateView().statusLabel.getText();
    // Every tab is visited, and the loop ends on the listen tab.
    for (const int tab : { 0, 2, 3, 4, 5, 6, 1 })
    {
        editor->showCombinedTab (tab);
        editor_kit::settle();
    }
    editor->setSize (900, 700);
    // The predicate never holds, so this only pumps messages for 900 ms.
    editor_kit::pumpUntil ([] { return false; }, 900); // the window's watcher stores its tab and size
    EXPECT_TRUE (hostCopy (*p) == refused);

    // Closed and opened again, as a host does with the plug-in's window.
    editor.reset (dynamic_cast<MelvaneEditor*> (p->createEditor()));
    editor_kit::settle();
    EXPECT_TRUE (hostCopy (*p) == refused);
    EXPECT_TRUE (p->holdsRefusedHostState());
}

TEST_F (RefusedStateThenAChange, EachChangeReachesTheHostsNextCopy)
{
    using Fixture = RefusedStateThenAChange;
    // Each case has a label, a change made through the window, and the checks run on what the host
    // reads back.
    const struct
    {
        const char* what;
        std::function<void (Fixture&)> change;
        std::function<void (Fixture&, MelvaneProcessor& reader)> expectKept;
    } cases[] {
        { "a base melody generated with none there",
          [] (Fixture& f) { click (f.base().generateButton); },
          [] (Fixture& f, MelvaneProcessor& r) { EXPECT_FALSE (r.baseMelody.notes.empty()); EXPECT_EQ (r.baseMelody.notes, f.p->baseMelody.notes); } },
        { "the master volume",
          [] (Fixture& f) { f.listen().volumeSlider.setValue (0.29, juce::sendNotificationSync); },
          [] (Fixture&, MelvaneProcessor& r) { EXPECT_NEAR (r.sampler.getMasterGain(), 0.29f, 1.0e-4f); } },
        { "the reverb",
          [] (Fixture& f) { f.listen().reverbSlider.setValue (0.5, juce::sendNotificationSync); },
          [] (Fixture&, MelvaneProcessor& r) { EXPECT_NEAR (r.sampler.getReverbMix(), 0.5f, 1.0e-4f); } },
        { "the release",
          [] (Fixture& f) { f.listen().releaseSlider.setValue (1.7, juce::sendNotificationSync); },
          [] (Fixture&, MelvaneProcessor& r) { EXPECT_NEAR (r.sampler.getArticulationAmount(), 1.7f, 1.0e-4f); } },
        { "a capture with learning off",
          [] (Fixture& f) { click (f.listen().learnStyleToggle); ASSERT_FALSE (f.p->learn); f.capture(); },
          [] (Fixture&, MelvaneProcessor& r) { EXPECT_EQ (r.baseMelody.notes.size(), 6u); EXPECT_FALSE (r.learn); } },
        { "a preset chosen",
          [] (Fixture& f)
          {
              auto& view = f.listen();
              ASSERT_GT (view.instrumentBox.getNumItems(), 1);
              // An id different from the current one is picked, so the choice is a real change.
              const int other = view.instrumentBox.getSelectedId() == 1 ? 2 : 1;
              view.instrumentBox.setSelectedId (other, juce::sendNotificationSync);
          },
          [] (Fixture& f, MelvaneProcessor& r)
          {
              const int part = f.editor->getOrchestrateView().selectedPart;
              EXPECT_EQ (presetNameIn (r, part), f.p->sampler.getPresetName (f.p->sampler.getPartPreset (part)));
          } },
        { "an export setting",
          [] (Fixture& f) { editor_kit::settle(); f.editor->showCombinedTab (exportTab); click (f.editor->getBounceView().splitToggle); },
          [] (Fixture& f, MelvaneProcessor& r) { EXPECT_EQ (r.bounce.bounceSplit, f.p->bounce.bounceSplit); EXPECT_TRUE (r.bounce.bounceSplit); } },
        { "a chapter opened",
          [] (Fixture& f)
          {
              f.editor->showCombinedTab (chapterTab);
              f.editor->getCapituloView().openChapterFile (capitulo_kit::writeChapter ("noche.txt", "Noche", { "Julia espera en el muelle." }));
          },
          [] (Fixture&, MelvaneProcessor& r) { EXPECT_TRUE (juce::String (r.getBookSession()->texto).contains ("Julia espera en el muelle.")); } },
        { "Generar, after a base melody",
          [] (Fixture& f) { click (f.base().generateButton); click (f.listen().generateButton); },
          [] (Fixture& f, MelvaneProcessor& r) { EXPECT_FALSE (r.parts[0].empty() && r.parts[1].empty()); EXPECT_EQ (r.parts, f.p->parts); } },
        // The project reads as it did when the state came; the step taken back is a change all the same.
        { "a setting undone",
          [] (Fixture& f)
          {
              auto& view = f.base();
              // The tonic moves to 3 or 4, whichever differs, and is then undone.
              view.tonicBox.setSelectedId (view.tonicBox.getSelectedId() == 3 ? 4 : 3, juce::sendNotificationSync);
              click (f.listen().undoButton);
          },
          [] (Fixture&, MelvaneProcessor& r) { EXPECT_TRUE (r.getBookSession()->nombre.isEmpty()); } },
    };
    // Each case opens a fresh instance, so earlier cases leave nothing behind.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        open();
        // Before the change, the host still gets the refused bytes.
        ASSERT_TRUE (hostCopy (*p) == refused);
        c.change (*this);
        editor_kit::settle();
        // After the change the instance no longer holds the refused state. The next copy differs,
        // and a reader built from it must show the change.
        EXPECT_FALSE (p->holdsRefusedHostState());
        const auto copy = hostCopy (*p);
        EXPECT_FALSE (copy == refused);
        const auto reader = generation_kit::readBackByHost (*p);
        c.expectKept (*this, *reader);
    }
}
