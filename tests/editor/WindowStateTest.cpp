// The window as a user meets it: its own drags never come back as imports,
// every view follows a change of the melody or the bank wherever it came
// from, a capture or a render that cannot give anything changes nothing and
// says why, "Aplicar y orquestar" uses the structure shown, and reopening
// keeps the tab and size the window last showed.

#include "core/StateLock.h"
#include "editor/BaseGenView.h"
#include "editor/CapituloView.h"
#include "editor/EquilibrioView.h"
#include "editor/OrchestrateView.h"
#include "editor/OutgoingDrag.h"
#include "editor/StructureView.h"
#include "language/Translation.h"
#include "sampler/BankFolders.h"
#include "tests/MidiTestFile.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/editor/ListenTabKit.h"
#include "tests/export/DawKitSupport.h"
#include "tests/sampler/SoundFontWriter.h"

#include <gtest/gtest.h>

using editor_kit::click;

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** A standard MIDI file of one track with notes rising from 60, a quarter apart. */
    juce::File writeMidi (const juce::File& file, int notes)
    {
        // Each note's pitch rises one semitone from 60 and wraps every 12 notes, so with 14 notes
        // the pitches are 60 to 71, then 60 and 61. Note i starts at tick i*480 and ends 400 ticks
        // later, so no two notes overlap. For example, i = 12 is pitch 60 from tick 5760 to 6160.
        juce::MidiMessageSequence track;
        for (int i = 0; i < notes; ++i)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, 60 + i % 12, (juce::uint8) 90), i * 480);
            track.addEvent (juce::MidiMessage::noteOff (1, 60 + i % 12), i * 480 + 400);
        }
        // The written file is returned, so callers can pass the result straight to an import or a
        // drop.
        return testing_support::writeOneTrackMidi (file, track);
    }

    /** Everything a drop could change: the saved project and the undo history. */
    struct Snapshot
    {
        // The whole project as saved XML text, so any change a drop makes to saved state changes
        // this string.
        juce::String project;
        size_t undoSteps = 0;
        // Two snapshots are equal only when the saved project text and the undo-history length
        // both match.
        bool operator== (const Snapshot& o) const { return project == o.project && undoSteps == o.undoSteps; }
    };

    /** The platform's drag replaced by a recorder: the drag starts, and ends
        when the test says so (as the platform's end-of-drag report would). */
    struct RecordedDrags
    {
        // The paths the last started drag carried. This is not cleared when a drag ends, so
        // callers clear it before each drag they check.
        juce::StringArray files;
        // The callback the program passes for the end of a drag. Calling it stands in for the
        // platform reporting that the drag has ended.
        std::function<void()> end;

        RecordedDrags()
        {
            // The recorder returns true, so each drag counts as started. It captures this, so the
            // RecordedDrags must outlive every drag begun while it is installed.
            outgoing_drag::setStarterForTests ([this] (const juce::StringArray& f, juce::Component&, std::function<void()> ended)
            {
                files = f;
                end = std::move (ended);
                return true;
            });
        }
        // Removing the recorder on destruction lets later tests use the platform's drag again.
        ~RecordedDrags() { outgoing_drag::setStarterForTests (nullptr); }
    };

    struct WindowState : editor_kit::ListenTab
    {
        // Builds the project XML first, then reads the undo history's size under stateLock.
        Snapshot snapshot()
        {
            const auto project = p.createProjectXml().toXmlString();
            const StateLock lock (p.stateLock);
            return { project, p.undoHistory.size() };
        }

        juce::String status() const { return view->statusLabel.getText(); }

        // Generates with the clock given by ClockAt held only for the click. The ASSERT inside
        // returns from this helper alone, so a test calling it carries on after a failed
        // generation.
        void generateAt (int64_t millis)
        {
            const generation_kit::ClockAt at (millis);
            click (view->generateButton);
            ASSERT_TRUE (p.lastOrchestraMidiPath.existsAsFile()) << status();
        }
    };
}

TEST_F (WindowState, ADragBegunInsideAndReleasedInsideChangesNothingWhileADropFromOutsideImports)
{
    editor->setSize (680, 800);
    generateAt (8080);
    // Finds the first part that has notes. A silent part would show an empty roll with nothing to
    // drag.
    int sounding = 0;
    while (sounding < numParts && p.parts[(size_t) sounding].empty())
        ++sounding;
    ASSERT_LT (sounding, numParts);
    // The part box's ids are one-based, so part index 2 is id 3, and its drag file is
    // "pista_3.mid".
    view->partBox.setSelectedId (sounding + 1, juce::sendNotificationSync);
    const auto partFile = "pista_" + juce::String (sounding + 1) + ".mid";
    RecordedDrags drags;

    // Presses at the centre, then drags 30 pixels right and 12 down, giving the press point as the
    // drag's origin.
    auto pressAndDrag = [] (juce::Component& c)
    {
        const juce::Point<int> from (c.getWidth() / 2, c.getHeight() / 2);
        c.mouseDown (editor_kit::mouseAt (c, from));
        c.mouseDrag (editor_kit::mouseAt (c, from + juce::Point<int> (30, 12), {}, from));
    };
    // Each case pairs a tab, passed to showCombinedTab, with the component a drag starts from and
    // the name its single file must end with.
    struct Case
    {
        const char* what;
        int tab;
        std::function<juce::Component&()> source;
        juce::String fileName;
    };
    const Case cases[] = {
        { "the calibration file", 3, [this]() -> juce::Component& { return editor->getEquilibrioView().dragButton; }, "calibracion.mid" },
        { "every part to the DAW", 1, [this]() -> juce::Component& { return view->dragAllButton; }, "orquesta.mid" },
        { "the base melody from its roll", 4, [this]() -> juce::Component& { return editor->getBaseGenView().pianoRoll; }, "melodia_base.mid" },
        { "a part from the listen roll", 1, [this]() -> juce::Component& { return view->pianoRoll; }, partFile },
    };
    for (const auto& c : cases)
    {
        editor->showCombinedTab (c.tab);
        editor_kit::pumpMessages();
        const auto before = snapshot();
        // Clearing the paths first stops a file left from the previous case from passing the
        // checks below.
        drags.files.clear();
        auto& source = c.source();
        // A button starts its drag on the press alone, while a piano roll needs a press and then a
        // movement.
        if (dynamic_cast<juce::Button*> (&source) != nullptr)
            source.mouseDown (editor_kit::mouseAt (source, { 5, 5 }));
        else
            pressAndDrag (source);
        ASSERT_EQ (drags.files.size(), 1) << c.what;
        EXPECT_TRUE (drags.files[0].endsWith (c.fileName)) << c.what << ": " << drags.files[0];
        ASSERT_TRUE (juce::File (drags.files[0]).existsAsFile()) << c.what;

        // Released over the window: the platform offers the files back.
        EXPECT_FALSE (editor->isInterestedInFileDrag (drags.files)) << c.what;
        // The drop is made even though the window declined it, to prove that a drop of our own
        // files leaves the project and the undo history untouched.
        editor->filesDropped (drags.files, 300, 300);
        EXPECT_TRUE (snapshot() == before) << c.what << " came back as an import";
        // The end is reported only after the drop, so the drop above happens while our drag is
        // still running.
        drags.end();
    }

    // Once the drag has ended, the same file brought from a file manager is a real drop.
    const auto calibration = p.lastCalibrationMidiPath;
    ASSERT_TRUE (calibration.existsAsFile());
    // With no drag of ours running, the same path is accepted as an outside file.
    EXPECT_TRUE (editor->isInterestedInFileDrag ({ calibration.getFullPathName() }));

    // While a drag of ours runs, another file dropped from outside still imports.
    editor->showCombinedTab (1);
    // Starts a new drag of our own, which is not ended until the outside drop has been checked.
    view->dragAllButton.mouseDown (editor_kit::mouseAt (view->dragAllButton, { 5, 5 }));
    ASSERT_EQ (drags.files.size(), 1);
    const auto outside = writeMidi (testing_support::freshFolder ("outside").getChildFile ("fuera.mid"), 9);
    ASSERT_TRUE (editor->isInterestedInFileDrag ({ outside.getFullPathName() }));
    editor->filesDropped ({ outside.getFullPathName() }, 300, 300);
    // The drop replaces the base melody, with one undo step named for the import.
    EXPECT_EQ (p.baseMelody.notes.size(), 9u);
    EXPECT_EQ (status(), "MIDI soltado: 9 notas");
    EXPECT_EQ (p.getUndoLabel(), "importar MIDI");
    drags.end();
}

TEST_F (WindowState, EveryViewShowingTheMelodyFollowsEachWayItChanges)
{
    editor->setSize (680, 800);
    auto& baseRoll = editor->getBaseGenView().pianoRoll;
    // With the toggle on, the listen tab's roll shows the base melody, which expectShown compares
    // with the base-melody tab. The refresh is needed because no notification is sent.
    view->editBaseToggle.setToggleState (true, juce::dontSendNotification);
    view->refreshPianoRoll();
    const auto folder = testing_support::freshFolder ("melodies");
    const auto saved = folder.getChildFile ("con_siete.melvaneproj");
    {
        // A project whose melody has seven notes, saved before anything else changes.
        const auto kept = p.baseMelody;
        // The seven-note melody is imported and saved, then the earlier melody is put back and the
        // undo history emptied under the lock. The saved project therefore differs from what is
        // shown, and undo starts from nothing.
        writeMidi (folder.getChildFile ("siete.mid"), 7);
        ASSERT_TRUE (p.importMidiFile (folder.getChildFile ("siete.mid")));
        ASSERT_TRUE (p.saveProjectFile (saved));
        const StateLock lock (p.stateLock);
        p.baseMelody = kept;
        p.undoHistory.clear();
    }
    // The state was changed directly, so every view is told to redraw from it.
    editor->refreshAllViews();

    // Checks both rolls against the processor's melody after each kind of change. The first ASSERT
    // stops this lambda alone when the note count is wrong.
    auto expectShown = [&] (const char* after, size_t notes)
    {
        ASSERT_EQ (p.baseMelody.notes.size(), notes) << after;
        EXPECT_EQ (baseRoll.shownNotes(), p.baseMelody.notes) << "the base-melody tab after " << after;
        EXPECT_EQ (view->pianoRoll.shownNotes(), p.baseMelody.notes) << "the listen tab's roll after " << after;
    };

    editor->filesDropped ({ writeMidi (folder.getChildFile ("cinco.mid"), 5).getFullPathName() }, 10, 10);
    expectShown ("a drop", 5);
    // A right-click on the base-melody tab now deletes a note of this melody.
    const auto first = baseRoll.noteBounds (baseRoll.shownNotes()[0], baseRoll.totalTicks()).getCentre().roundToInt();
    editor->showCombinedTab (4);
    baseRoll.mouseDown (editor_kit::mouseAt (baseRoll, first, juce::ModifierKeys::rightButtonModifier));
    baseRoll.mouseUp (editor_kit::mouseAt (baseRoll, first, juce::ModifierKeys::rightButtonModifier));
    // Five notes from the drop, less the one the right-click removed.
    expectShown ("a deletion on the base-melody tab", 4);

    view->importMidi (writeMidi (folder.getChildFile ("once.mid"), 11));
    expectShown ("an import", 11);

    // Undo takes back the eleven-note import, returning to the four notes left after the deletion.
    click (view->undoButton);
    expectShown ("undo", 4);

    view->loadProject (saved);
    expectShown ("a project load", 7);

    // A capture that brings notes (played in through the audio thread).
    p.prepareToPlay (48000.0, 4096);
    // The first click starts the capture and the second one stops it, so notes played through
    // processBlock in between are captured.
    click (view->captureButton);
    {
        // There are six note-ons at 600-sample spacing, the last at sample 3000, all inside the
        // 4096-sample block prepared above. No note-offs are sent.
        juce::MidiBuffer midi;
        for (int i = 0; i < 6; ++i)
            midi.addEvent (juce::MidiMessage::noteOn (1, 62 + i, (juce::uint8) 90), i * 600);
        juce::AudioBuffer<float> audio (2, 4096);
        p.processBlock (audio, midi);
    }
    click (view->captureButton);
    EXPECT_EQ (status(), "Capturados 6 notas");
    expectShown ("a capture", 6);
}

TEST_F (WindowState, AWavRenderWithoutABankChangesNothingAndSaysWhy)
{
    generateAt (4242);
    ASSERT_FALSE (p.sampler.hasBank());
    // Counts the file choosers already open, so the check below sees only one the click might have
    // opened.
    const int choosers = openFileChooserCount();
    click (view->wavButton);
    EXPECT_EQ (openFileChooserCount(), choosers) << "no file chooser opens";
    EXPECT_EQ (status(), utf8 ("No hay banco de sonido cargado: el audio saldría en silencio. Carga un banco o pulsa \"Descargar sonidos\"."));

    const auto target = testing_support::freshFolder ("wav").getChildFile ("orquesta.wav");
    // Calling startRender directly skips the button, to show the render path itself also refuses
    // without a bank.
    view->startRender (target);
    // The condition is never true, so this just pumps messages for 300 ms, long enough for a
    // render to have started writing.
    editor_kit::pumpUntil ([] { return false; }, 300);
    EXPECT_FALSE (target.exists());
    EXPECT_FALSE (view->renderBar.isVisible());
    EXPECT_TRUE (view->wavButton.isEnabled());
    EXPECT_TRUE (status().startsWith ("No hay banco de sonido cargado"));

    // Language 1 is the English interface, as the expected text shows, and the scope restores the
    // previous language when the test ends.
    const testing_support::ScopedLanguage english (1);
    view->startRender (target);
    EXPECT_EQ (status(), "No sound bank is loaded: the audio would be silent. Load a bank or press \"Download sounds\".");
}

TEST_F (WindowState, RefusedImportsSayWhyInTheWindowLanguage)
{
    const auto folder = testing_support::freshFolder ("refused");
    const auto garbage = folder.getChildFile ("ruido.mid");
    // The file starts with the four letters of a standard MIDI header, followed by text, so it
    // fails when read rather than on its name.
    garbage.replaceWithText ("MThd esto no es un MIDI");

    // Language 0 expects the Spanish text and language 1 the English.
    struct Case { int language; const char* expected; };
    const Case cases[] = {
        { 0, "Import fallido: El archivo no es un MIDI estándar que se pueda leer, o no tiene ninguna nota: no se ha importado." },
        { 1, "Import failed: The file is not a readable standard MIDI file, or has no notes: nothing was imported." },
    };
    for (const auto& c : cases)
    {
        const testing_support::ScopedLanguage language (c.language);
        const auto before = snapshot(); // the saved part names are in the interface's language
        view->importMidi (garbage);
        EXPECT_EQ (status(), utf8 (c.expected)) << "the import button";
        // Clearing the status makes sure the drop's message is its own, not the one the import
        // left.
        view->setStatus ({});
        editor->showCombinedTab (2); // dropped while the export tab is shown
        editor->filesDropped ({ garbage.getFullPathName() }, 10, 10);
        EXPECT_EQ (status(), utf8 (c.expected)) << "a drop";
        // The drop was made on tab 2, yet the refusal has to move the window to tab 1, where the
        // status line is.
        EXPECT_EQ (editor->getCombinedTabIndex(), 1) << "the reason is shown in front";
        const auto after = snapshot();
        // The two fields are compared apart so that a failure names which one changed.
        EXPECT_EQ (after.undoSteps, before.undoSteps);
        EXPECT_EQ (after.project, before.project);
    }

    // A dropped file that is well formed says it is a drop, in the interface's language.
    const auto good = writeMidi (folder.getChildFile ("bien.mid"), 6);
    const testing_support::ScopedLanguage english (1);
    // The drop succeeds, so its six notes are reported with the English drop wording.
    editor->filesDropped ({ good.getFullPathName() }, 10, 10);
    EXPECT_EQ (status(), "MIDI dropped: 6 notes");
}

TEST_F (WindowState, ReopeningAfterAProjectLoadKeepsTheTabAndSizeLastShown)
{
    // A project saved with another tab and size than the window will show.
    const auto folder = testing_support::freshFolder ("window");
    const auto file = folder.getChildFile ("ventana.melvaneproj");
    // The window is closed while the processor's tab and size are set, so no open window writes
    // over them before the save.
    editor.reset();
    {
        const StateLock lock (p.stateLock);
        p.windowTab = 6;
        p.windowWidth = 1000;
        p.windowHeight = 900;
    }
    ASSERT_TRUE (p.saveProjectFile (file));
    // The same state as host data, the second way a project comes back in.
    juce::MemoryBlock hostState;
    p.getStateInformation (hostState);

    struct Route { const char* what; std::function<void (MelvaneEditor::OrchestrateView&)> load; };
    const Route routes[] = {
        { "the project menu", [&] (MelvaneEditor::OrchestrateView& v) { v.loadProject (file); } },
        { "the host's state", [&] (MelvaneEditor::OrchestrateView&) { p.setStateInformation (hostState.getData(), (int) hostState.getSize()); } },
    };
    for (const auto& route : routes)
    {
        // A fresh window is set to 760x700 on tab 2. The wait lasts until the processor has
        // recorded tab 2 as the tab shown.
        editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
        editor->setSize (760, 700);
        editor->showCombinedTab (2);
        editor_kit::pumpUntil ([this] { return p.windowTab == 2; });

        route.load (editor->getOrchestrateView());
        // Loading a project saved with tab 6 still leaves tab 2 in front.
        EXPECT_EQ (editor->getCombinedTabIndex(), 2) << route.what;
        editor.reset(); // closed at once, before the tab watcher runs again

        // Reopening has to bring back what the window last showed (tab 2 at 760x700), not the
        // saved project's tab 6 at 1000x900.
        editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
        EXPECT_EQ (editor->getCombinedTabIndex(), 2) << route.what;
        EXPECT_EQ (editor->getWidth(), 760) << route.what;
        EXPECT_EQ (editor->getHeight(), 700) << route.what;
        editor.reset();
    }
}

namespace
{
    /** The editor on the "Estructura" tab over an untouched structure: the
        tab shows the predefined form and nothing has been edited. */
    struct UntouchedStructure : generation_kit::GeneratingProcessor
    {
        std::unique_ptr<MelvaneEditor> editor;
        MelvaneEditor::StructureView* view = nullptr;

        void SetUp() override
        {
            GeneratingProcessor::SetUp();
            // Empty structure settings, so the tab shows the predefined form and no edits.
            p.structure = {};
            editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
            ASSERT_NE (editor, nullptr);
            editor->setSize (680, 800);
            editor->showCombinedTab (5);
            view = &editor->getStructureView();
        }

        // Sums the integer read from each row's bars label, so rows of 8, 16 and 8 give 32. A
        // label whose text has no number counts as 0.
        int shownBars()
        {
            int bars = 0;
            for (auto& r : view->rows)
                bars += r->barsLabel.getText().getIntValue();
            return bars;
        }
    };
}

TEST_F (UntouchedStructure, ApplyUsesExactlyTheBarsShownAndSaysSoOnThisTab)
{
    const int sections = (int) view->rows.size();
    const int bars = shownBars();
    ASSERT_GT (sections, 0);
    {
        // The clock stays fixed only for the apply click, because the scope closes right after it.
        const generation_kit::ClockAt at (6060);
        click (view->applyButton);
    }
    ASSERT_TRUE (p.structureApplied);
    EXPECT_EQ ((int) p.currentForm.sections.size(), sections);

    // The exported piece, read back by mido: its bars are the shown ones,
    // each 4/4 bar 4 quarters long, the ending's last notes in the last bar.
    const auto [output, code] = testing_support::runCommand (
        "/usr/bin/python3 -c \"import mido,sys\nm=mido.MidiFile(sys.argv[1])\n"
        "ends=[sum(e.time for e in t) for t in m.tracks]\n"
        "sigs=set((e.numerator,e.denominator) for t in m.tracks for e in t if e.type=='time_signature')\n"
        "print(max(ends), m.ticks_per_beat, len(sigs), min(sigs) if sigs else (0,0))\" "
        + orchestraFile().getFullPathName().quoted());
    ASSERT_EQ (code, 0) << output;
    // Splitting on spaces, newlines, parentheses and commas turns output such as "61440 480 1 (4,
    // 4)" into five fields: the last tick, the ticks per quarter, the number of distinct time
    // signatures, then the signature's numerator and denominator.
    auto fields = juce::StringArray::fromTokens (juce::String (output), " \n(),", "");
    fields.removeEmptyStrings();
    const auto ticks = fields[0].getLargeIntValue(), ppq = fields[1].getLargeIntValue();
    // Exactly one distinct time signature across all tracks.
    ASSERT_EQ (fields[2], "1") << output;
    ASSERT_EQ (fields[3] + "/" + fields[4], "4/4") << output;
    const auto barTicks = 4 * ppq;
    // With 32 bars and 480 ticks per quarter, a bar is 1920 ticks, so the piece must end after
    // tick 59520 and by tick 61920, which allows one extra quarter past the last bar.
    EXPECT_GT (ticks, (int64_t) (bars - 1) * barTicks) << output;
    EXPECT_LE (ticks, (int64_t) bars * barTicks + ppq) << output << " for " << bars << " bars shown";

    // The step is recorded, and the result is told where the user pressed.
    EXPECT_EQ (view->resultLabel.getText(), utf8 ("Estructura aplicada: obra de ") + juce::String (sections)
                                                + " secciones y " + juce::String (bars) + " compases.");
    EXPECT_TRUE (view->resultLabel.isVisible());
    // Every visible component on the tab has to show its whole text at this window size, the
    // result line included.
    for (auto* c : editor_kit::visibleComponents (*view))
        EXPECT_TRUE (editor_kit::textDoesNotFit (*c).isEmpty()) << editor_kit::shownText (*c);

    // An edit afterwards: the line about the last apply goes. (The rows are
    // rebuilt by refreshes the apply posted; a loaded machine may still be
    // running them, and a click posted to a row being replaced is lost.)
    testing_support::pumpMessagesFor (500);
    // Waiting first lets the refreshes posted by the apply rebuild the rows, so the click lands on
    // a row that stays.
    click (view->rows.at (0)->moreButton);
    EXPECT_FALSE (view->resultLabel.isVisible());
    // Undo runs in reverse order: the row edit, then the generation the apply started, then the
    // structure itself, which is the step named "estructura aplicada".
    ASSERT_TRUE (p.undo()); // the edit
    ASSERT_TRUE (p.undo()); // the generation
    EXPECT_EQ (p.getUndoLabel(), "estructura aplicada");
    ASSERT_TRUE (p.undo());
    EXPECT_FALSE (p.structureApplied);
}

TEST_F (UntouchedStructure, AnApplyThatCannotGenerateSaysWhyOnThisTab)
{
    {
        const StateLock lock (p.stateLock);
        // Cutting the melody to three notes makes generation refuse with its minimum of four,
        // while the structure itself still applies.
        p.baseMelody.notes.resize (3);
    }
    // A smaller window, so the longer refusal text is also checked for fit.
    editor->setSize (560, 620);
    click (view->applyButton);
    EXPECT_EQ (view->resultLabel.getText(), utf8 ("Estructura aplicada, pero la obra no se ha generado: Faltan notas (mínimo 4)"));
    for (auto* c : editor_kit::visibleComponents (*view))
        EXPECT_TRUE (editor_kit::textDoesNotFit (*c).isEmpty()) << editor_kit::shownText (*c);
}

namespace
{
    /** A processor that finds a default bank in its own search folders:
        FluidR3 under the default bank's name, so that its load takes long
        enough to be seen. */
    struct DefaultBankArrives : ::testing::Test
    {
        const juce::File fluid { "/usr/share/sounds/sf2/FluidR3_GM.sf2" };
        // The override in place before the test, put back in TearDown.
        std::optional<fenwald::BankSearchPlaces> saved = fenwald::getBankSearchPlacesOverride();
        juce::File folder = testing_support::freshFolder ("default-bank");

        void SetUp() override
        {
            if (! fluid.existsAsFile())
                GTEST_SKIP() << "fluid-soundfont-gm is not installed";
            ASSERT_TRUE (folder.getChildFile ("cwd").createDirectory().wasOk());
            // The installed FluidR3 file is linked into the fake working folder under the default
            // bank's file name, so it is found as the default.
            ASSERT_TRUE (fluid.createSymbolicLink (folder.getChildFile ("cwd").getChildFile (fenwald::defaultBankFileName), true));
            fenwald::BankSearchPlaces places;
            places.workingFolder = folder.getChildFile ("cwd");
            // This folder is never created, so the working folder is the only place a bank can be
            // found.
            places.systemDataFolders = { folder.getChildFile ("none") };
            fenwald::setBankSearchPlacesOverride (places);
        }

        void TearDown() override { fenwald::setBankSearchPlacesOverride (saved); }
    };
}

TEST_F (DefaultBankArrives, TheSoundPanelSaysItLoadsThenListsTheBanksPresets)
{
    MelvaneProcessor p;
    std::unique_ptr<MelvaneEditor> editor (dynamic_cast<MelvaneEditor*> (p.createEditor()));
    ASSERT_NE (editor, nullptr);
    editor->showCombinedTab (1);
    auto& view = editor->getOrchestrateView();
    // The loading state is checked only if the load is still running when the window opens,
    // because a fast load may already be done.
    if (p.sampler.isLoadingInBackground())
    {
        EXPECT_EQ (view.statusLabel.getText(), "Cargando el banco de sonido...");
        EXPECT_FALSE (view.bankButton.isEnabled());
    }

    // Waits up to 30 s for the bank, its presets in the instrument box and the bank button to be
    // enabled again.
    ASSERT_TRUE (editor_kit::pumpUntil ([&] { return p.sampler.hasBank() && view.instrumentBox.getNumItems() > 0
                                                    && view.bankButton.isEnabled(); }, 30000));
    EXPECT_EQ (view.instrumentBox.getNumItems(), p.sampler.getNumPresets());
    EXPECT_GT (view.instrumentBox.getNumItems(), 100);
    EXPECT_TRUE (view.instrumentBox.isEnabled());
    // The box shows the preset the sampler holds for the part selected in the view.
    EXPECT_EQ (view.instrumentBox.getText(), p.sampler.getPresetName (p.sampler.getPartPreset (view.selectedPart)));
    EXPECT_EQ (view.bankButton.getButtonText(), juce::String (fenwald::defaultBankFileName));
    EXPECT_TRUE (view.statusLabel.getText().startsWith ("Banco: ")) << view.statusLabel.getText();
    EXPECT_NE (view.statusLabel.getText(), tr ("No hay sonidos: pulsa \"Descargar sonidos\""));
}

TEST_F (DefaultBankArrives, AChosenBankLoadsInTheBackgroundWithItsStateShown)
{
    // No startup bank, so the chosen bank's load is the only one running.
    MelvaneProcessor p { MultiSampler::StartupBank::none };
    std::unique_ptr<MelvaneEditor> editor (dynamic_cast<MelvaneEditor*> (p.createEditor()));
    editor->showCombinedTab (1);
    auto& view = editor->getOrchestrateView();

    const auto start = juce::Time::getMillisecondCounterHiRes();
    view.loadBankFile (fluid);
    // loadBankFile has to return while the load goes on in the background, and the generous bound
    // shows it did not wait for the whole file.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 5000.0) << "only a generous bound: the figure is the bench's";
    EXPECT_EQ (view.statusLabel.getText(), "Cargando el banco FluidR3_GM.sf2...");
    EXPECT_EQ (view.bankButton.getButtonText(), "Cargando el banco...");
    EXPECT_FALSE (view.bankButton.isEnabled());

    // chosenBankLoad stays set while the chosen bank loads, and becomes empty once it is done.
    ASSERT_TRUE (editor_kit::pumpUntil ([&] { return ! view.chosenBankLoad; }, 30000));
    EXPECT_TRUE (view.statusLabel.getText().startsWith ("Banco: FluidR3_GM.sf2")) << view.statusLabel.getText();
    EXPECT_EQ (view.bankButton.getButtonText(), "FluidR3_GM.sf2");
    EXPECT_TRUE (view.bankButton.isEnabled());
    EXPECT_EQ (view.instrumentBox.getNumItems(), p.sampler.getNumPresets());
}

TEST_F (WindowState, AProjectRestoreClearsTheStatusLinesOfTheProjectBefore)
{
    // The state is taken before the status lines below are set, so restoring it brings back a
    // project where those lines were never written.
    juce::MemoryBlock hostState;
    p.getStateInformation (hostState);
    editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
    editor->setSize (760, 700);
    auto& listen = editor->getOrchestrateView();
    auto& chapter = editor->getCapituloView();
    listen.setStatus ("Capturados 12 notas");
    chapter.showMessage (chapter.statusLabel, "Análisis cancelado.");

    // Restoring host state counts as a project restore, so both tabs' status lines have to be
    // cleared.
    p.setStateInformation (hostState.getData(), (int) hostState.getSize());
    editor_kit::pumpMessages();
    EXPECT_TRUE (listen.statusLabel.getText().isEmpty()) << listen.statusLabel.getText();
    EXPECT_TRUE (chapter.statusLabel.getText().isEmpty()) << chapter.statusLabel.getText();
    editor.reset();
}

TEST_F (WindowState, AfterARestartTheStatusTellsTheMelodyTheProjectHolds)
{
    generateAt (1700000000000);
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    editor.reset();
    // Each restarted processor loads this bank, so the status reflects the melody and not a
    // missing bank.
    const auto bank = testing_support::writeSineBank (documents.getChildFile ("senos.sf2"));
    const auto hint = utf8 ("Importa o captura al menos 4 compases de una sola voz");

    // The program starts again with its bank, then (or not) the project it
    // had; the window opens on what was restored.
    for (const bool restored : { true, false })
    {
        SCOPED_TRACE (restored ? "the 4-bar melody and its piece restored" : "a new project");
        // Each pass starts a new processor with no startup bank and loads the bank by hand. Only
        // the first pass restores the saved project.
        MelvaneProcessor restarted (MultiSampler::StartupBank::none);
        ASSERT_TRUE (restarted.sampler.loadBank (bank));
        if (restored)
            restarted.setStateInformation (saved.getData(), (int) saved.getSize());
        std::unique_ptr<MelvaneEditor> window (dynamic_cast<MelvaneEditor*> (restarted.createEditor()));
        ASSERT_NE (window, nullptr);
        window->showCombinedTab (1);
        editor_kit::pumpMessages();
        const auto shown = window->getOrchestrateView().statusLabel.getText();
        // A restored project reports its base melody's notes and bars, while a new one shows the
        // hint to import or capture a melody.
        if (restored)
            EXPECT_EQ (shown, utf8 ("Base: 16 notas, 4 compases"));
        else
            EXPECT_EQ (shown, hint);
    }
}
