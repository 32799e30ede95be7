#include "core/StateLock.h"
#include "editor/BaseGenView.h"
#include "editor/OrchestrateView.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/editor/EditorTestKit.h"

#include <gtest/gtest.h>

using editor_kit::click;

namespace
{
    /** The editor on the "Melodía base" tab, over a processor without a
        bank holding the kit's four-bar melody. */
    struct BaseMelodyView : generation_kit::GeneratingProcessor
    {
        std::unique_ptr<MelvaneEditor> editor;
        MelvaneEditor::BaseGenView* view = nullptr;

        void open()
        {
            editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
            ASSERT_NE (editor, nullptr);
            editor->setSize (680, 800);
            editor->showCombinedTab (4);
            view = &editor->getBaseGenView();
        }

        juce::String status() const { return view->statusLabel.getText(); }
        void undo() { click (editor->getOrchestrateView().undoButton); }
    };
}

TEST_F (BaseMelodyView, AMetreOutsideTheListSelectsNothingAndAChosenOneIsUndoable)
{
    p.baseMelody.timeNumerator = 11;
    p.baseMelody.timeDenominator = 8;
    open();
    EXPECT_EQ (view->metreBox.getSelectedId(), 0);
    EXPECT_EQ (view->metreBox.getText(), "");
    EXPECT_TRUE (p.undoHistory.empty()) << "showing the view runs no action";

    view->metreBox.setSelectedId (608, juce::sendNotificationSync);
    EXPECT_EQ (p.baseMelody.timeNumerator, 6);
    EXPECT_EQ (p.baseMelody.timeDenominator, 8);
    EXPECT_EQ (p.baseMelody.beats, 3) << "beats per bar in quarters follow the metre";
    EXPECT_EQ (p.baseMelody.bars, 6) << "sixteen quarters of notes reach into the sixth bar of 6/8";
    EXPECT_EQ (view->pianoRoll.beatsPerBar, 3);
    EXPECT_EQ (p.getUndoLabel(), juce::String::fromUTF8 ("compás de la melodía base"));

    undo();
    EXPECT_EQ (p.baseMelody.timeNumerator, 11);
    EXPECT_EQ (p.baseMelody.timeDenominator, 8);
    EXPECT_EQ (p.baseMelody.beats, 4);
    EXPECT_EQ (view->metreBox.getSelectedId(), 0) << "the view shows the restored metre";
}

TEST_F (BaseMelodyView, APhraseOfThreeBarsFromAProjectGeneratesFourBars)
{
    p.genPhraseBars = 3;
    open();
    EXPECT_EQ (view->phraseBox.getSelectedId(), 0);
    int changed = 0;
    view->onMelodyChanged = [&changed] { ++changed; };

    {
        const generation_kit::ClockAt at (424242);
        click (view->generateButton);
    }
    EXPECT_EQ (p.baseMelody.bars, 4);
    EXPECT_EQ (p.baseMelody.timeNumerator, 4);
    EXPECT_EQ (status(), "Base: " + juce::String ((int) p.baseMelody.notes.size()) + " notas, 4 compases");
    EXPECT_EQ (view->pianoRoll.shownNotes(), p.baseMelody.notes);
    EXPECT_EQ (p.getUndoLabel(), juce::String::fromUTF8 ("melodía base"));
    EXPECT_EQ (changed, 1);
    EXPECT_EQ (p.genPhraseBars, 3) << "generating writes no setting";
}

TEST_F (BaseMelodyView, AFailedGenerationKeepsTheMelodyTheRollAndItsMessage)
{
    p.baseMelody.ppq = 0; // a resolution the generator refuses: it composes nothing
    open();
    const auto before = p.baseMelody.notes;
    const auto shown = view->pianoRoll.shownNotes();
    int changed = 0;
    view->onMelodyChanged = [&changed] { ++changed; };

    click (view->generateButton);
    EXPECT_EQ (status(), "Fallo al generar");
    EXPECT_EQ (p.baseMelody.notes, before);
    EXPECT_EQ (view->pianoRoll.shownNotes(), shown);
    EXPECT_EQ (changed, 0);
    EXPECT_TRUE (p.undoHistory.empty());

    editor_kit::pumpMessages(); // the view's timer leaves the message alone
    EXPECT_EQ (status(), "Fallo al generar");
}

TEST_F (BaseMelodyView, UndoRestoresARollEditAndTheSettings)
{
    open();
    const auto notes = p.baseMelody.notes;

    auto& roll = view->pianoRoll;
    ASSERT_TRUE (roll.editable);
    roll.selectedNote = 0;
    ASSERT_TRUE (roll.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (p.baseMelody.notes[0].pitch, notes[0].pitch + 1);
    EXPECT_EQ (p.getUndoLabel(), juce::String::fromUTF8 ("melodía base"));
    EXPECT_TRUE (status().startsWith ("Base: 16 notas, 4 compases"));
    undo();
    EXPECT_EQ (p.baseMelody.notes, notes);
    EXPECT_EQ (roll.shownNotes(), notes);

    // A run of setting changes is one step; undo puts every value back and the
    // view shows it. The clock stands still: each change composes a new
    // melody, which a loaded machine may take longer over than the merge window.
    {
        const testing_support::StandingClock standingClock;
        view->tonicBox.setSelectedId (5, juce::sendNotificationSync);
        view->scaleBox.setSelectedId (2, juce::sendNotificationSync);
        view->densityBox.setSelectedId (3, juce::sendNotificationSync);
        view->phraseBox.setSelectedId (8, juce::sendNotificationSync);
        view->randomnessSlider.setValue (0.9, juce::sendNotificationSync);
        view->stepsSlider.setValue (0.2, juce::sendNotificationSync);
        EXPECT_EQ (p.genTonic, 4);
        EXPECT_EQ (p.genScale, 1);
        EXPECT_EQ (p.genDensity, 3);
        EXPECT_EQ (p.genPhraseBars, 8);
        EXPECT_DOUBLE_EQ (p.genRandomness, 0.9);
        EXPECT_DOUBLE_EQ (p.genStepsToLeaps, 0.2);
        EXPECT_EQ (p.getUndoLabel(), juce::String::fromUTF8 ("ajustes de la melodía base"));
        EXPECT_EQ (p.undoHistory.size(), 1u);
    }

    undo();
    EXPECT_EQ (p.genTonic, 0);
    EXPECT_EQ (p.genScale, 0);
    EXPECT_EQ (p.genDensity, 2);
    EXPECT_EQ (p.genPhraseBars, 4);
    EXPECT_DOUBLE_EQ (p.genRandomness, 0.5);
    EXPECT_DOUBLE_EQ (p.genStepsToLeaps, 0.7);
    EXPECT_EQ (view->tonicBox.getSelectedId(), 1);
    EXPECT_EQ (view->phraseBox.getSelectedId(), 4);
    EXPECT_DOUBLE_EQ (view->randomnessSlider.getValue(), 0.5);

    // A setting changed, then an older step undone: the setting is not silently lost.
    view->metreBox.setSelectedId (304, juce::sendNotificationSync);
    juce::Thread::sleep (950);
    view->tonicBox.setSelectedId (8, juce::sendNotificationSync);
    undo();
    EXPECT_EQ (p.genTonic, 0);
    EXPECT_EQ (p.baseMelody.timeNumerator, 3) << "only the newest step goes back";
    undo();
    EXPECT_EQ (p.baseMelody.timeNumerator, 4);
    EXPECT_EQ (view->metreBox.getSelectedId(), 404);
}

TEST_F (BaseMelodyView, WithNoMetreShownAGenerationKeepsTheMelodysOwnMetre)
{
    p.baseMelody.timeNumerator = 11;
    p.baseMelody.timeDenominator = 8;
    open();
    const generation_kit::ClockAt at (9001);
    click (view->generateButton);
    EXPECT_EQ (p.baseMelody.timeNumerator, 11);
    EXPECT_EQ (p.baseMelody.timeDenominator, 8);
    EXPECT_EQ (view->metreBox.getSelectedId(), 0);
}

TEST_F (BaseMelodyView, GenerateThenDragWritesTheShownMelodyAsAMidiFile)
{
    open();
    {
        const generation_kit::ClockAt at (77);
        click (view->generateButton);
    }
    ASSERT_TRUE (status().startsWith ("Base: "));

    juce::StringArray files;
    ASSERT_TRUE (view->pianoRoll.filesForDrag (files));
    ASSERT_EQ (files.size(), 1);

    juce::ChildProcess python;
    const juce::String script = "import mido,sys\nm=mido.MidiFile(sys.argv[1])\n"
                                "print(sum(1 for t in m.tracks for e in t if e.type=='note_on' and e.velocity>0))";
    ASSERT_TRUE (python.start (juce::StringArray { "/usr/bin/python3", "-c", script, files[0] }));
    EXPECT_EQ (python.readAllProcessOutput().trim().getIntValue(), (int) view->pianoRoll.shownNotes().size());
}

TEST_F (BaseMelodyView, PlayStartsAtTheRollsCursorAndResumesWhenPaused)
{
    open();
    auto& roll = view->pianoRoll;
    roll.cursorTick = 960;
    click (roll.getPlayButton());
    EXPECT_TRUE (p.transport.playing.load());
    EXPECT_DOUBLE_EQ (p.transport.position.load(), 960.0);

    click (roll.getPauseButton());
    ASSERT_TRUE (p.transport.paused.load());
    p.transport.position = 1234.0; // as if the audio thread had played on before the pause
    click (roll.getPlayButton());
    EXPECT_TRUE (p.transport.playing.load());
    EXPECT_DOUBLE_EQ (p.transport.position.load(), 1234.0) << "a resume keeps the position";

    editor_kit::pumpUntil ([&roll] { return roll.playPosition == 1234; }, 1000);
    EXPECT_EQ (roll.playPosition, 1234);
    EXPECT_TRUE (roll.getPlayButton().getToggleState());

    click (roll.getStopButton());
    EXPECT_FALSE (p.transport.playing.load());
    editor_kit::pumpUntil ([&roll] { return roll.playPosition == -1; }, 1000);
    EXPECT_EQ (roll.playPosition, -1);
}
