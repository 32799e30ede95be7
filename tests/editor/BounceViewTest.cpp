// The export tab's options for all tracks, the note range of a part, the key
// map file, and its main action: the written DAW guide.

#include "tests/editor/BounceViewKit.h"

#include "engine/NoteNames.h"
#include "engine/PartTable.h"
#include "export/MidiExportFiles.h"
#include "platform/ShellFolders.h"

#include <cerrno>
#include <cstring>

using bounce_kit::typeAndReturn;
using editor_kit::click;

namespace
{
    using ExportOptions = bounce_kit::ExportTab;
    using NoteRangeEditors = bounce_kit::ExportTab;
    using KeyMapFile = bounce_kit::ExportTab;
    using DawGuide = bounce_kit::ExportTab;
}

// Each case types into one export editor and presses Return, then checks the stored field, the
// undo history and the editor's text. The cases run in order on one processor, so each sees what
// the earlier ones stored. Traced: vibrato "0" and "200" are refused and leave 21 with no new
// step, "64" is taken. Bend "30" is refused and keeps 2, while "12" is taken. Lead "500" is
// clamped to 240 and "0" to 1, both under the keyswitch label. Length "abc" stores 1.
TEST_F (ExportOptions, TypedNumbersAreRefusedOrClampedBeforeTheyReachTheProcessor)
{
    struct Case
    {
        // Pointers to members let one table of cases drive different editors of the view and
        // different fields of the settings.
        juce::TextEditor MelvaneEditor::BounceView::* editor;
        const char* typed;
        int32_t BounceSettings::* field;
        int32_t stored;
        const char* undoLabel; ///< nullptr: no new step
    };
    using V = MelvaneEditor::BounceView;
    const Case cases[] = {
        { &V::vibratoCcEditor, "0", &BounceSettings::bounceVibratoCC, 21, nullptr },
        { &V::vibratoCcEditor, "200", &BounceSettings::bounceVibratoCC, 21, nullptr },
        { &V::vibratoCcEditor, "64", &BounceSettings::bounceVibratoCC, 64, "vibrato" },
        { &V::bendRangeEditor, "30", &BounceSettings::bounceBendRange, 2, nullptr },
        { &V::bendRangeEditor, "12", &BounceSettings::bounceBendRange, 12, "afinación" },
        { &V::leadEditor, "500", &BounceSettings::bounceLead, 240, "keyswitch: antelación y duración" },
        { &V::leadEditor, "0", &BounceSettings::bounceLead, 1, "keyswitch: antelación y duración" },
        { &V::lengthEditor, "abc", &BounceSettings::bounceDur, 1, "keyswitch: antelación y duración" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // The step count and label are taken before typing. A refused value can then be shown to
        // add nothing, while an accepted value is checked by its label only, not by the count.
        const auto steps = p.undoHistory.size();
        const auto before = p.getUndoLabel();
        typeAndReturn (view->*c.editor, c.typed);
        EXPECT_EQ (settings().*c.field, c.stored);
        if (c.undoLabel == nullptr)
        {
            EXPECT_EQ (p.undoHistory.size(), steps);
            EXPECT_EQ (p.getUndoLabel(), before);
        }
        else
        {
            EXPECT_EQ (p.getUndoLabel(), juce::String::fromUTF8 (c.undoLabel));
        }
        // Without the keyboard focus the editor shows what is stored.
        EXPECT_EQ ((view->*c.editor).getText(), juce::String (c.stored));
    }
}

// For each case the toggle is first turned off, so the field must read 0 and the editor must be
// disabled. Text is then put in the disabled editor, and turning the toggle on stores that text
// bounded, or a default when it is empty. Traced: bend "30" gives 24 here, although "30" with
// Return was refused above. Empty bend gives 2, empty vibrato gives 21, and "7" stays 7.
TEST_F (ExportOptions, TogglesTakeTheNumberBesideThemBoundedOrTheirDefault)
{
    struct Case
    {
        juce::ToggleButton MelvaneEditor::BounceView::* toggle;
        juce::TextEditor MelvaneEditor::BounceView::* editor;
        const char* typed;
        int32_t BounceSettings::* field;
        int32_t stored;
    };
    using V = MelvaneEditor::BounceView;
    const Case cases[] = {
        { &V::bendToggle, &V::bendRangeEditor, "30", &BounceSettings::bounceBendRange, 24 },
        { &V::bendToggle, &V::bendRangeEditor, "", &BounceSettings::bounceBendRange, 2 },
        { &V::vibratoToggle, &V::vibratoCcEditor, "", &BounceSettings::bounceVibratoCC, 21 },
        { &V::vibratoToggle, &V::vibratoCcEditor, "7", &BounceSettings::bounceVibratoCC, 7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        auto& toggle = view->*c.toggle;
        // The toggle is clicked only when it is on, so every case starts from off, whatever the
        // generated piece or the previous case left.
        if (toggle.getToggleState())
            click (toggle); // off first
        EXPECT_EQ (settings().*c.field, 0);
        EXPECT_FALSE ((view->*c.editor).isEnabled());
        (view->*c.editor).setText (c.typed, false);
        click (toggle);
        EXPECT_EQ (settings().*c.field, c.stored);
        EXPECT_TRUE ((view->*c.editor).isEnabled());
    }

    // These three toggles have no number beside them. After clicking all three, the last undo
    // label belongs to the layer toggle, and one undo must clear bounceCapa and turn the toggle
    // off with it.
    click (view->oneChannelToggle);
    click (view->splitToggle);
    click (view->layerToggle);
    const auto b = settings();
    EXPECT_TRUE (b.bounceOneChannel && b.bounceSplit && b.bounceCapa);
    EXPECT_EQ (p.getUndoLabel(), juce::String::fromUTF8 ("capa corta"));
    ASSERT_TRUE (p.undo());
    EXPECT_FALSE (settings().bounceCapa);
    EXPECT_FALSE (view->layerToggle.getToggleState()); // the undo refreshed the view
}

// The bend range is written under the processor's lock while tab 1 is shown, and the view gets no
// notice of it. Showing tab 2 again must read the value back, so the toggle comes on and the
// editor shows 7.
TEST_F (ExportOptions, TheTabShowsWhatTheProcessorHoldsTheMomentItIsShown)
{
    editor->showCombinedTab (1);
    editor_kit::settle();
    {
        // Changed while another tab was shown (a project part, another view).
        const StateLock lock (p.stateLock);
        p.bounce.bounceBendRange = 7;
    }
    editor->showCombinedTab (2);
    EXPECT_TRUE (view->bendToggle.getToggleState());
    EXPECT_EQ (view->bendRangeEditor.getText(), "7");
}

TEST_F (NoteRangeEditors, RangesAreStoredWithTheirMessageOrRefused)
{
    // The edits come within the undo merge window however slowly the
    // machine runs them: the clock stands still.
    const testing_support::StandingClock standingClock;

    // Notes may be typed by name or by number and are shown again by name. Refused input puts the
    // stored text back in the editor, and an emptied bound stores -1.
    showPart (0);
    // The part's own table range is the fallback. Its first and second notes are the grey
    // placeholders expected once a bound is emptied.
    const auto table = partNoteRange (0, {});

    typeAndReturn (view->rangeLowEditor, "C3");
    typeAndReturn (view->rangeHighEditor, "b3");
    // 60..71 is narrower than an octave, which is why this accepted range comes with a warning
    // instead of the plain notice.
    EXPECT_EQ (p.copyPartRanges()[0], (PartRange { 60, 71 }));
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Ojo: el rango es más estrecho que una octava, y lo que no quepa no sonará."));
    EXPECT_EQ (view->rangeHighEditor.getText(), "B3");
    EXPECT_EQ (p.getUndoLabel(), "rango de notas");

    // A bare number is accepted as a note. 60..72 spans a full octave, so the status becomes the
    // plain notice, and the editor rewrites 72 as C4.
    typeAndReturn (view->rangeHighEditor, "72");
    EXPECT_EQ (p.copyPartRanges()[0], (PartRange { 60, 72 }));
    EXPECT_EQ (status(), juce::String::fromUTF8 ("El rango se aplica en la próxima generación y en el MIDI de calibración."));
    EXPECT_EQ (view->rangeHighEditor.getText(), "C4");

    // Refused: no note, and a reversed range; the stored range stays and the editor shows it again.
    typeAndReturn (view->rangeLowEditor, "H9");
    // "H9" is no note name. The status shows the expected form, and the editor goes back to the
    // stored low bound C3.
    EXPECT_EQ (status(), juce::String::fromUTF8 ("«H9» no es una nota: escríbela como en Cubase (C1, F#3, Bb-1)."));
    EXPECT_EQ (view->rangeLowEditor.getText(), "C3");
    // D4 lies above the stored high bound 72, which would reverse the range. It is refused and
    // 60..72 stays stored.
    typeAndReturn (view->rangeLowEditor, "D4");
    EXPECT_EQ (status(), juce::String::fromUTF8 ("El rango va al revés: «desde» tiene que ser más grave que «hasta»."));
    EXPECT_EQ (p.copyPartRanges()[0], (PartRange { 60, 72 }));

    // Emptying a bound removes its override; the table's note shows in grey.
    typeAndReturn (view->rangeLowEditor, "");
    // -1 marks a bound with no override, while the other bound keeps its 72.
    EXPECT_EQ (p.copyPartRanges()[0], (PartRange { -1, 72 }));
    EXPECT_EQ (view->rangeLowEditor.getText(), "");
    EXPECT_EQ (view->rangeLowEditor.getTextToShowWhenEmpty(), noteName (table.first));

    // The burst of range edits is one undo step, and the editors follow the undo.
    ASSERT_TRUE (p.undo());
    // The standing clock keeps every accepted edit inside one merge window. A single undo
    // therefore returns both bounds to -1, the state before the test's first edit.
    EXPECT_EQ (p.copyPartRanges()[0], (PartRange { -1, -1 }));
    EXPECT_EQ (view->rangeHighEditor.getText(), "");
    EXPECT_EQ (view->rangeHighEditor.getTextToShowWhenEmpty(), noteName (table.second));
}

TEST_F (NoteRangeEditors, APercussionPartHasNoRangeToEdit)
{
    // Part 24 disables both range editors. Typing into one anyway must add no undo step and set no
    // override. Choosing the part through the box also sets the processor's bouncePart.
    showPart (24);
    EXPECT_FALSE (view->rangeLowEditor.isEnabled());
    EXPECT_FALSE (view->rangeHighEditor.isEnabled());
    const auto steps = p.undoHistory.size();
    typeAndReturn (view->rangeLowEditor, "C3");
    EXPECT_EQ (p.undoHistory.size(), steps);
    EXPECT_EQ (p.copyPartRanges()[24], (PartRange { -1, -1 }));

    // The part chosen is the project's export-tab part.
    EXPECT_EQ (p.bouncePart, 24);
}

TEST_F (KeyMapFile, SavingAddsTxtWhenTheNameLacksItAndLoadingBringsTheKeysBack)
{
    // keyMapFileFor appends ".txt" unless the name already ends in txt, in any letter case. The
    // third case shows that a dot followed by something else still gets the suffix.
    EXPECT_EQ (MelvaneEditor::BounceView::keyMapFileFor (juce::File ("/tmp/a/teclas")).getFullPathName(), "/tmp/a/teclas.txt");
    EXPECT_EQ (MelvaneEditor::BounceView::keyMapFileFor (juce::File ("/tmp/a/mapa.TXT")).getFullPathName(), "/tmp/a/mapa.TXT");
    EXPECT_EQ (MelvaneEditor::BounceView::keyMapFileFor (juce::File ("/tmp/a/Spitfire 1.2")).getFullPathName(), "/tmp/a/Spitfire 1.2.txt");

    const auto folder = testing_support::freshFolder ("keymap");
    showPart (1);
    // The default keys fill part 1's techniques, so the saved map has notes to bring back.
    click (view->defaultKeysButton);
    view->saveKeyMap (folder.getChildFile ("mis teclas"));
    const auto written = folder.getChildFile ("mis teclas.txt");
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_FALSE (folder.getChildFile ("mis teclas").exists());
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Mapa guardado en ") + written.getFullPathName());

    click (view->defaultKeysButton); // merged into the same step: the map was saved with these notes
    {
        // Every note of part 1 is cleared directly under the lock. Only loadKeyMap can then
        // restore the 12 checked below, which the first technique row shows as C-1.
        const StateLock lock (p.stateLock);
        for (auto& key : p.bounce.bounceTechs[1])
            key.note = -1;
    }
    view->loadKeyMap (written);
    EXPECT_TRUE (status().startsWith (juce::String::fromUTF8 ("Mapa cargado: "))) << status();
    EXPECT_EQ (settings().bounceTechs[1][0].note, 12);
    EXPECT_EQ (view->techniqueRows[0]->noteEditor.getText(), "C-1"); // the view was refreshed

    view->loadKeyMap (folder.getChildFile ("no existe.txt"));
    EXPECT_EQ (status(), juce::String::fromUTF8 ("No se encuentra el fichero."));

    // The name gets ".txt" before the write. Writing below a file fails, and the status carries
    // the full path and the system's text for ENOENT.
    view->saveKeyMap (written.getChildFile ("x")); // under a file, not a folder
    EXPECT_EQ (status(), "No se ha podido guardar el mapa: " + written.getChildFile ("x.txt").getFullPathName() + ": "
                             + juce::String (std::strerror (ENOENT)));
}

TEST_F (DawGuide, TheButtonWritesTheGuideOfWriteDawGuideIntoTheOutputFolder)
{
    // The split option is set before the guide is written, and the file must equal, byte for byte,
    // what writeDawGuide writes with "Melvane" elsewhere. The file is placed beside the last
    // orchestra MIDI.
    click (view->splitToggle);
    click (view->writeGuideButton);

    const auto file = getOutputFolder().getChildFile ("bounce.txt");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (file.getParentDirectory(), p.lastOrchestraMidiPath.getParentDirectory());
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Guía escrita en ") + file.getFullPathName());

    const auto reference = testing_support::freshFolder ("guide").getChildFile ("bounce.txt");
    ASSERT_TRUE (p.writeDawGuide (reference, "Melvane"));
    juce::MemoryBlock shown, expected;
    ASSERT_TRUE (file.loadFileAsData (shown));
    ASSERT_TRUE (reference.loadFileAsData (expected));
    // The size floor keeps two equally empty files from passing the equality check.
    EXPECT_GT (shown.getSize(), 500u);
    EXPECT_TRUE (shown == expected);
    EXPECT_TRUE (file.loadFileAsString().contains ("(largo)"));

    // A guide that cannot be written says where and the system's reason, in the interface language.
    file.deleteFile();
    // A directory with the guide's own name makes the next write fail with EISDIR.
    ASSERT_TRUE (file.createDirectory());
    click (view->writeGuideButton);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("No se ha podido escribir la guía en ") + file.getFullPathName()
                             + ": " + juce::String (std::strerror (EISDIR)));
    {
        // The language switch lasts only for this scope, and the same failure must then read in
        // English.
        const testing_support::ScopedLanguage english (1);
        click (view->writeGuideButton);
        EXPECT_EQ (status(), "Could not write the guide to " + file.getFullPathName() + ": " + juce::String (std::strerror (EISDIR)));
    }
}

namespace
{
    /** The export tab on a profile whose home has no documents folder. */
    struct ProfileWithoutDocuments : bounce_kit::ExportTab
    {
        // Members are initialised in declaration order, so home exists before HOME is pointed at
        // it. HOME stays set for the fixture's whole lifetime.
        juce::File home = testing_support::freshFolder ("home without documents");
        testing_support::ScopedEnvironment homeAt { { "HOME", home.getFullPathName().toStdString() } };

        void SetUp() override
        {
            // The documents override points at a folder that is never created. It is set before
            // ExportTab::SetUp, whose generation already exports.
            platform::setShellFolderOverride (platform::ShellFolder::documents, home.getChildFile ("Documents"));
            ExportTab::SetUp();
        }
    };
}

TEST_F (ProfileWithoutDocuments, TheGuideLandsBesideTheOtherExportsAndCreatesNoDocumentsFolder)
{
    // With no documents folder, exports go to a folder under home. The generation's own orchestra
    // MIDI must already be there.
    const auto exports = home.getChildFile ("Quillmere");
    ASSERT_EQ (p.lastOrchestraMidiPath, exports.getChildFile ("orquesta.mid")); // the generation's own export

    click (view->writeGuideButton);
    const auto guide = exports.getChildFile ("bounce.txt");
    EXPECT_TRUE (guide.existsAsFile());
    EXPECT_TRUE (guide.loadFileAsString().startsWith ("BOUNCE: Melvane"));
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Guía escrita en ") + guide.getFullPathName());
    EXPECT_FALSE (home.getChildFile ("Documents").exists());

    // The exports that follow stay in the same folder: one book, one folder.
    ASSERT_TRUE (p.exportOrchestraMidi());
    EXPECT_EQ (p.lastOrchestraMidiPath, exports.getChildFile ("orquesta.mid"));
    ASSERT_TRUE (p.exportBaseMelodyMidi());
    EXPECT_TRUE (exports.getChildFile ("melodia_base.mid").existsAsFile());
    EXPECT_FALSE (home.getChildFile ("Documents").exists());
}
