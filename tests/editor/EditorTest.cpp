/*
 * Tests the editor's window shell against a processor. Opening must restore the saved size and
 * tab, clamping both, and resizing or switching tabs must write back into the processor's
 * windowWidth, windowHeight and windowTab. The editor must install the processor's hooks while
 * open and clear them when it closes. Other cases cover the saved language being applied before
 * the tabs are built, file drops routed by the first file's type, the undo button's text and the
 * language box. Tests that change the language put it back to index 0 and delete the setting file,
 * since the other tests assert Spanish.
 */
#include "core/MelvaneProcessor.h"
#include "editor/CapituloView.h"
#include "editor/MelvaneEditor.h"
#include "language/Translation.h"

#include <gtest/gtest.h>

TEST (Editor, RestoresSizeAndTabAndWiresTheHooks)
{
    MelvaneProcessor p;
    p.windowWidth = 900;
    // The height is above the editor's limit, so the clamp shows: it comes back as 4096.
    p.windowHeight = 5000;
    p.windowTab = 99;
    {
        // The editor lives only inside this block, so its destruction at the closing brace can be
        // checked to clear the hooks.
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        auto& e = dynamic_cast<MelvaneEditor&> (*editor);
        EXPECT_EQ (e.getWidth(), 900);
        EXPECT_EQ (e.getHeight(), 4096);
        EXPECT_EQ (e.getCombinedTabIndex(), 6); // clamped to the last tab that exists

        e.showCombinedTab (2);
        EXPECT_EQ (e.getCombinedTabIndex(), 2);
        e.showCombinedTab (4);
        EXPECT_EQ (e.getCombinedTabIndex(), 4);

        // The new size reaches the processor at once, with no message pumping, so the next window
        // opens at this size.
        e.setSize (700, 650);
        EXPECT_EQ (p.windowWidth, 700);
        EXPECT_EQ (p.windowHeight, 650);

        EXPECT_TRUE (static_cast<bool> (p.stateRestoredHook));
        EXPECT_TRUE (static_cast<bool> (p.learnedStyleChangedHook));
        EXPECT_TRUE (static_cast<bool> (p.recipesChangedHook));
        EXPECT_TRUE (static_cast<bool> (p.contentChangedHook));
        // The restore hook is called once while the editor is alive, to check that it can be
        // called without failing.
        p.stateRestoredHook();
    }
    EXPECT_FALSE (static_cast<bool> (p.contentChangedHook));
    EXPECT_FALSE (static_cast<bool> (p.stateRestoredHook));
    EXPECT_FALSE (static_cast<bool> (p.learnedStyleChangedHook));
    EXPECT_FALSE (static_cast<bool> (p.recipesChangedHook));
    EXPECT_TRUE (static_cast<bool> (p.generationHook)); // the session's hook is not the editor's
}

TEST (Editor, AppliesTheSavedLanguageBeforeBuilding)
{
    MelvaneProcessor p; // Spanish
    ASSERT_EQ (getLanguage(), 0);
    // The setting is written before the editor exists; createEditor must read it and switch the
    // global language to index 1 before it builds the tabs.
    ASSERT_TRUE (writeLanguageSetting ("Quillmere", "en"));

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    EXPECT_EQ (getLanguage(), 1);

    // The editor's first child is taken to be the main tab bar, and its second tab must carry the
    // translated name, not the Spanish source string.
    auto* tabs = dynamic_cast<juce::TabbedComponent*> (editor->getChildComponent (0));
    ASSERT_NE (tabs, nullptr);
    EXPECT_EQ (tabs->getTabNames()[1], juce::String (translate ("Escuchar y editar")));
    EXPECT_NE (tabs->getTabNames()[1], juce::String::fromUTF8 ("Escuchar y editar"));

    // The editor goes first, then the setting file and the global language are restored, so later
    // tests start in Spanish with no saved choice.
    editor.reset();
    languageSettingFile ("Quillmere").deleteFile();
    setLanguage (0);
}

//==============================================================================
// The window shell.

#include "core/StateLock.h"
#include "editor/OrchestrateView.h"
#include "tests/TestEnvironment.h"
#include "tests/editor/EditorTestKit.h"

namespace
{
    // Fixture with a processor that loads no startup bank and an editor opened on demand, so one
    // test can close and reopen windows on the same processor.
    struct Shell : ::testing::Test
    {
        MelvaneProcessor p { MultiSampler::StartupBank::none };
        std::unique_ptr<MelvaneEditor> editor;

        void open()
        {
            editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
            ASSERT_NE (editor, nullptr);
        }

        // Writes a one-track file of ascending semitones from 60, each 400 ticks long and 480
        // ticks apart at 480 ticks per quarter; with notes = 5 that is pitches 60 to 64, one per
        // quarter note.
        juce::File writeMidi (const juce::String& name, int notes)
        {
            juce::MidiMessageSequence track;
            for (int i = 0; i < notes; ++i)
            {
                track.addEvent (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 90), i * 480);
                track.addEvent (juce::MidiMessage::noteOff (1, 60 + i), i * 480 + 400);
            }
            // Pairs each note-on with its note-off before the track is written.
            track.updateMatchedPairs();
            juce::MidiFile file;
            file.setTicksPerQuarterNote (480);
            file.addTrack (track);
            const auto f = testing_support::freshFolder ("drops").getChildFile (name);
            juce::FileOutputStream out (f);
            file.writeTo (out);
            return f;
        }
    };
}

TEST_F (Shell, SavedTabIndexOpensTheRightTab)
{
    struct Case { int saved; int main; int inner; };
    // Combined index: 0 to 3 are main tabs, and 4 and up select main tab 4 with inner tab saved −
    // 4 (5 gives 4 and 1, 6 gives 4 and 2). 9 clamps to 6 and −3 to 0. An inner value of −1 means
    // the inner tabs are not checked.
    const Case cases[] = { { 6, 4, 2 }, { 9, 4, 2 }, { -3, 0, -1 }, { 1, 1, -1 }, { 5, 4, 1 } };
    for (const auto& c : cases)
    {
        p.windowTab = c.saved;
        open();
        EXPECT_EQ (editor->getMainTabs().getCurrentTabIndex(), c.main) << c.saved;
        if (c.inner >= 0)
            EXPECT_EQ (editor->getAdvancedTabs().getCurrentTabIndex(), c.inner) << c.saved;
        // Each case closes the window so that the next open reads windowTab afresh.
        editor.reset();
    }
}

TEST_F (Shell, TheTabWatcherStoresTheCombinedIndex)
{
    open();
    editor->getMainTabs().setCurrentTabIndex (4);
    editor->getAdvancedTabs().setCurrentTabIndex (0);
    // windowTab is awaited with pumpUntil rather than read at once. Main 4 with inner 0 gives 4,
    // and inner 1 gives 5.
    EXPECT_TRUE (editor_kit::pumpUntil ([this] { return p.windowTab == 4; }));
    editor->getAdvancedTabs().setCurrentTabIndex (1);
    EXPECT_TRUE (editor_kit::pumpUntil ([this] { return p.windowTab == 5; }));
}

TEST_F (Shell, LanguageBoxWidthFollowsTheWindow)
{
    open();
    // The box is 112 px wide at a 560 px window and 158 px at 1000 and 4000, so it stops growing
    // at 158. In each case it ends 10 px from the right edge.
    for (const auto& [width, box] : { std::pair { 560, 112 }, { 1000, 158 }, { 4000, 158 } })
    {
        editor->setSize (width, 700);
        EXPECT_EQ (editor->getLanguageBox().getWidth(), box) << width;
        EXPECT_EQ (editor->getLanguageBox().getRight(), width - 10);
        auto& view = editor->getOrchestrateView();
        // abButton sits 160 px left of the box's left edge, and the undo button ends 4 px before
        // it, with its width kept between 84 and 210.
        EXPECT_EQ (view.abButton.getX(), width - box - 160);
        EXPECT_EQ (view.undoButton.getRight(), view.abButton.getX() - 4);
        EXPECT_GE (view.undoButton.getWidth(), 84);
        EXPECT_LE (view.undoButton.getWidth(), 210);
    }
}

TEST_F (Shell, DroppedFilesAreRoutedByTheFirstOne)
{
    open();
    auto& chapterStatus = editor->getCapituloView().statusLabel;
    // Drops start from tab 1, so the switch to tab 0 that a book file causes can be seen.
    editor->getMainTabs().setCurrentTabIndex (1);
    const auto midi = writeMidi ("a.mid", 5);

    // Extensions are matched without regard to case.
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ "/x/SONG.MIDI" }));
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ "/x/book.EPUB" }));
    EXPECT_FALSE (editor->isInterestedInFileDrag ({ "/x/track.wav" }));

    // The chapter tab answers the text file (here: that it cannot be read).
    EXPECT_TRUE (chapterStatus.getText().isEmpty());
    // A text file comes first, so the whole drop goes to the chapter view and the window switches
    // to tab 0; the MIDI file behind it is not imported.
    editor->filesDropped ({ "/x/notes.TXT", midi.getFullPathName() }, 10, 10);
    EXPECT_TRUE (chapterStatus.getText().isNotEmpty());
    EXPECT_EQ (editor->getMainTabs().getCurrentTabIndex(), 0);
    EXPECT_TRUE (p.baseMelody.notes.empty()) << "the MIDI file after a book file is ignored";

    // The label is cleared so that the next drop can be shown not to reach the chapter view.
    chapterStatus.setText ({}, juce::dontSendNotification);
    // With the MIDI file first, all five notes land in baseMelody and the orchestrate view reports
    // the count, while the text file after it is ignored.
    editor->filesDropped ({ midi.getFullPathName(), "/x/b.txt" }, 10, 10);
    EXPECT_TRUE (chapterStatus.getText().isEmpty());
    EXPECT_EQ (p.baseMelody.notes.size(), 5u);
    EXPECT_EQ (editor->getOrchestrateView().statusLabel.getText(), "MIDI soltado: 5 notas");

    // A file that cannot be imported changes nothing and says why, where it was dropped.
    editor->filesDropped ({ "/x/nothing.mid" }, 10, 10);
    EXPECT_EQ (editor->getOrchestrateView().statusLabel.getText(),
               juce::String::fromUTF8 ("Import fallido: No se encuentra el archivo MIDI, o no es un archivo: no se ha importado."));
    EXPECT_EQ (p.baseMelody.notes.size(), 5u);
}

TEST_F (Shell, UndoButtonTextFollowsTheHistory)
{
    open();
    auto& undo = editor->getOrchestrateView().undoButton;
    // updateUndoButton is called by hand after each push. The button is disabled with no history,
    // shows the plain label for an unnamed step, and names the latest step when it has a label.
    editor->updateUndoButton();
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_EQ (undo.getButtonText(), "Deshacer");

    p.pushUndoStep ("");
    editor->updateUndoButton();
    EXPECT_TRUE (undo.isEnabled());
    EXPECT_EQ (undo.getButtonText(), "Deshacer");

    p.pushUndoStep (juce::String::fromUTF8 ("género"));
    editor->updateUndoButton();
    EXPECT_EQ (undo.getButtonText(), juce::String::fromUTF8 ("Deshacer: género"));
}

TEST_F (Shell, ChoosingEnglishWritesTheSettingAndShowsTheEnglishNotice)
{
    open();
    ASSERT_EQ (getLanguage(), 0);
    // Item 3 writes "en", 2 writes "es" and 1 writes "auto". sendNotificationSync runs the box's
    // handler before the checks that follow.
    editor->getLanguageBox().setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (languageSettingFile ("Quillmere").loadFileAsString(), "en");
    EXPECT_EQ (editor->getOrchestrateView().statusLabel.getText(),
               "Close and reopen the window (or restart the app) to apply the language.");
    EXPECT_EQ (getLanguage(), 0) << "the running window keeps its language";

    editor->getLanguageBox().setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (languageSettingFile ("Quillmere").loadFileAsString(), "es");
    EXPECT_TRUE (editor->getOrchestrateView().statusLabel.getText().startsWith ("Cierra y vuelve"));

    editor->getLanguageBox().setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (languageSettingFile ("Quillmere").loadFileAsString(), "auto");
    // The editor is closed before the setting file and the language are put back.
    editor.reset();
    languageSettingFile ("Quillmere").deleteFile();
    setLanguage (0);
}

TEST_F (Shell, ClosingClearsTheCallbacksAndReopeningKeepsTabAndSize)
{
    open();
    EXPECT_TRUE (static_cast<bool> (p.learnedStyleChangedHook)) << "the listen view's label follows the learned style";
    editor->setSize (777, 666);
    // Combined tab 5 is main tab 4 with inner tab 1.
    editor->showCombinedTab (5);
    EXPECT_TRUE (editor_kit::pumpUntil ([this] { return p.windowTab == 5; }));
    editor.reset();

    EXPECT_FALSE (static_cast<bool> (p.stateRestoredHook));
    EXPECT_FALSE (static_cast<bool> (p.learnedStyleChangedHook));
    EXPECT_FALSE (static_cast<bool> (p.recipesChangedHook));
    p.forgetLearnedStyle(); // must not reach the closed window

    // Reopening on the same processor reads back the size and tab that the closed window saved.
    open();
    EXPECT_EQ (editor->getWidth(), 777);
    EXPECT_EQ (editor->getHeight(), 666);
    EXPECT_EQ (editor->getCombinedTabIndex(), 5);
}

TEST_F (Shell, OpeningChangesNothingAndPushesNoUndoStep)
{
    // The project XML is captured before opening and compared after closing, so any project state
    // the editor changes while opening would show as a difference.
    const auto before = p.createProjectXml().toXmlString();
    open();
    // Posted work from opening runs before the undo history is checked.
    editor_kit::pumpMessages();
    EXPECT_EQ (p.undoHistory.size(), 0u);
    EXPECT_EQ (p.getUndoLabel(), "");
    editor.reset();
    EXPECT_EQ (p.createProjectXml().toXmlString(), before);
}
