#include "book/SesionLibro.h"
#include "core/StateLock.h"
#include "editor/OrchestrateView.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/editor/ListenTabKit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using editor_kit::click;

namespace
{
    struct ListenView : editor_kit::ListenTab
    {

        /** A dump without each note's articulation, which the project file does not keep. */
        static juce::String withoutArticulations (const juce::String& dump)
        {
            juce::StringArray lines;
            lines.addLines (dump);
            for (auto& line : lines)
                if (line.startsWith ("n "))
                    line = line.upToLastOccurrenceOf (" ", false, false);
            return lines.joinIntoString ("\n");
        }

        int pythonCount (const juce::File& midi, const char* what)
        {
            juce::ChildProcess python;
            const juce::String script = juce::String ("import mido,sys\nm=mido.MidiFile(sys.argv[1])\n")
                + (juce::String (what) == "tracks" ? "print(len(m.tracks))" : "print(sum(1 for t in m.tracks for e in t if e.type=='note_on' and e.velocity>0))");
            if (! python.start (juce::StringArray { "/usr/bin/python3", "-c", script, midi.getFullPathName() }))
                return -1;
            return python.readAllProcessOutput().trim().getIntValue();
        }
    };
}

TEST (ListenViewTables, StyleBringsItsForm)
{
    const int forms[] = { 0, 2, 1, 3, 5, 4, 2, 6, 5, 0, 0, 2, 2, 1, 0, 5, 5, 2, 0, 2, 5, 5, 5 };
    for (int style = 0; style < 23; ++style)
        EXPECT_EQ (MelvaneEditor::OrchestrateView::defaultFormForStyle (style), forms[style]) << style;
}

TEST (ListenViewTables, VariationItemsAndProjectNames)
{
    EXPECT_EQ (MelvaneEditor::OrchestrateView::variationItemText (1, 0.834), juce::String::fromUTF8 ("Variación 2  (83%)"));
    EXPECT_EQ (MelvaneEditor::OrchestrateView::variationItemText (0, 0.835), juce::String::fromUTF8 ("Variación 1  (84%)"));
    EXPECT_EQ (MelvaneEditor::OrchestrateView::projectFileFor (juce::File ("/tmp/a/mine")).getFullPathName(), "/tmp/a/mine.melvaneproj");
    EXPECT_EQ (MelvaneEditor::OrchestrateView::projectFileFor (juce::File ("/tmp/a/mine.xml")).getFullPathName(), "/tmp/a/mine.xml");
}

TEST_F (ListenView, ChoosingAStyleSetsItsFormUndoablyAndAStructureStaysUntilTheStyleChanges)
{
    view->styleBox.setSelectedId (6, juce::sendNotificationSync); // "6 Fuga Barroca"
    EXPECT_EQ (p.style, 5);
    EXPECT_EQ (p.formIndex, 4);
    EXPECT_EQ (view->structureBox.getSelectedId(), 5);
    EXPECT_EQ (p.getUndoLabel(), juce::String::fromUTF8 ("género"));

    view->structureBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (p.formIndex, 1);
    EXPECT_EQ (p.style, 5);

    click (view->undoButton);
    EXPECT_EQ (p.formIndex, 4);
    EXPECT_EQ (view->structureBox.getSelectedId(), 5) << "the refresh after undo shows the state";
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Deshecho: estructura"));
}

TEST_F (ListenView, ActionsThatNeedAPieceSaySo)
{
    click (view->playOrchestraButton);
    EXPECT_EQ (status(), "Pulsa Generar antes de tocar la orquesta");
    EXPECT_FALSE (p.transport.playing.load());

    juce::StringArray files;
    EXPECT_FALSE (view->dragAllButton.filesForDrag (files));
    EXPECT_TRUE (files.isEmpty());
    EXPECT_EQ (status(), "Primero pulsa Generar");

    p.baseMelody.notes.resize (3);
    click (view->generateButton);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Faltan notas (mínimo 4)"));
    EXPECT_FALSE (view->abButton.isEnabled());
}

TEST_F (ListenView, CaptureAndTheReaperKitRunThroughTheirButtons)
{
    click (view->reaperButton);
    EXPECT_EQ (status(), "Pulsa Generar primero");

    // A capture with the keyboard silent: the button switches and the
    // melody stays; a second press ends it and says that nothing came.
    const auto melody = p.baseMelody.notes;
    click (view->captureButton);
    EXPECT_TRUE (p.captureOn.load());
    EXPECT_EQ (view->captureButton.getButtonText(), "Stop (4+ compases)");
    EXPECT_FALSE (view->editBaseToggle.isEnabled());
    click (view->captureButton);
    EXPECT_FALSE (p.captureOn.load());
    EXPECT_EQ (view->captureButton.getButtonText(), "Capturar");
    EXPECT_TRUE (view->editBaseToggle.isEnabled());
    EXPECT_EQ (status(), juce::String::fromUTF8 ("No ha llegado ninguna nota por la entrada MIDI: la melodía base sigue como estaba."));
    EXPECT_EQ (p.baseMelody.notes, melody);
    EXPECT_TRUE (p.undoHistory.empty());

    // After a generation the kit lands beside the orchestra file.
    p.baseMelody.notes.clear();
    for (int i = 0; i < 8; ++i)
        p.baseMelody.notes.push_back ({ 60 + (i % 5) * 2, i * 480, 480, 100, 0 });
    p.updateMelodyBarCount();
    click (view->generateButton);
    ASSERT_TRUE (p.lastOrchestraMidiPath.existsAsFile()) << status();
    click (view->reaperButton);
    const auto script = p.lastOrchestraMidiPath.getSiblingFile ("orchestra_reaper.lua");
    EXPECT_TRUE (script.existsAsFile());
    EXPECT_EQ (status(), "Proyecto Reaper: " + script.getFullPathName());
}

TEST_F (ListenView, FirstRollEditIsOneUndoStepThatRestoresTheMelody)
{
    const auto before = p.baseMelody.notes;
    click (view->editBaseToggle);
    ASSERT_TRUE (view->pianoRoll.editable);
    EXPECT_EQ (view->pianoRoll.shownNotes(), before);

    auto& roll = view->pianoRoll;
    roll.selectedNote = 0;
    ASSERT_TRUE (roll.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (p.baseMelody.notes[0].pitch, before[0].pitch + 1);
    EXPECT_EQ (p.getUndoLabel(), juce::String::fromUTF8 ("melodía base"));
    EXPECT_EQ (p.undoHistory.size(), 1u);

    juce::Thread::sleep (950); // past the merge window: still one step for this run of edits
    ASSERT_TRUE (roll.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (p.undoHistory.size(), 1u);
    EXPECT_TRUE (status().startsWith ("Base: 16 notas, "));

    click (view->undoButton);
    EXPECT_EQ (p.baseMelody.notes, before);
    EXPECT_EQ (view->pianoRoll.shownNotes(), before);
    EXPECT_EQ (p.undoHistory.size(), 0u);
}

TEST_F (ListenView, GeneratePlayStopUndoSaveLoadExport)
{
    // Generate: the piece is in place, the roll shows the selected part, the report and undo follow.
    // Each generation at its own fixed clock, so that its seed differs.
    auto generateAt = [this] (int64_t clock) { const generation_kit::ClockAt at (clock); click (view->generateButton); };
    generateAt (1111);
    ASSERT_TRUE (std::any_of (p.parts.begin(), p.parts.end(), [] (const auto& part) { return ! part.empty(); }));
    EXPECT_EQ (status(), "Obra generada: el informe, arriba a la derecha");
    EXPECT_TRUE (orchestraFile().existsAsFile());
    EXPECT_EQ (view->reportEditor.getText(), p.report);
    EXPECT_FALSE (view->pianoRoll.editable);
    EXPECT_EQ (view->pianoRoll.shownNotes(), p.parts[(size_t) view->selectedPart]);
    EXPECT_EQ (view->undoButton.getButtonText(), juce::String::fromUTF8 ("Deshacer: generación"));
    const auto first = generation_kit::dump (p);

    generateAt (2222);
    EXPECT_TRUE (view->abButton.isEnabled());
    EXPECT_EQ (view->abButton.getButtonText(), "A/B: A");
    const auto second = generation_kit::dump (p);

    // Play: every generated note goes to the player.
    click (view->playOrchestraButton);
    EXPECT_TRUE (p.transport.playing.load());
    size_t total = 0;
    for (const auto& part : p.parts)
        total += part.size();
    {
        const StateLock lock (p.transportLock);
        EXPECT_EQ (p.transport.notes.size(), total);
    }
    EXPECT_TRUE (editor_kit::pumpUntil ([this] { return view->pianoRoll.getPlayButton().getToggleState(); }));

    // Stop with the roll's own button.
    click (view->pianoRoll.getStopButton());
    EXPECT_FALSE (p.transport.playing.load());
    EXPECT_TRUE (editor_kit::pumpUntil ([this] { return view->pianoRoll.playPosition == -1; }));

    // Undo: back to the first generation.
    click (view->undoButton);
    EXPECT_EQ (generation_kit::dump (p), first);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Deshecho: generación"));
    EXPECT_EQ (view->pianoRoll.shownNotes(), p.parts[(size_t) view->selectedPart]);

    // Save without an extension: the project file gets one.
    const auto folder = testing_support::freshFolder ("projects");
    view->saveProject (folder.getChildFile ("mi obra"));
    const auto saved = folder.getChildFile ("mi obra.melvaneproj");
    ASSERT_TRUE (saved.existsAsFile());
    EXPECT_EQ (status(), "Proyecto guardado");

    // Load after another change: the saved piece comes back.
    generateAt (3333);
    EXPECT_NE (generation_kit::dump (p), first);
    view->loadProject (saved);
    EXPECT_EQ (status(), "Proyecto cargado");
    EXPECT_EQ (withoutArticulations (generation_kit::dump (p)), withoutArticulations (first));
    EXPECT_EQ (view->reportEditor.getText(), p.report);
    view->loadProject (folder.getChildFile ("missing.melvaneproj"));
    EXPECT_EQ (status(), "Error al cargar");
    EXPECT_EQ (withoutArticulations (generation_kit::dump (p)), withoutArticulations (first));

    // Export: the drag-all files and a part's file, read back by mido.
    juce::StringArray files;
    ASSERT_TRUE (view->dragAllButton.filesForDrag (files));
    ASSERT_EQ (files.size(), 1);
    const juce::File orchestra (files[0]);
    EXPECT_EQ (orchestra, orchestraFile());
    EXPECT_GT (pythonCount (orchestra, "tracks"), 1);
    int exported = 0;
    for (const auto& track : p.buildExportTracks())
        exported += (int) track.notes.size();
    EXPECT_EQ (pythonCount (orchestra, "notes"), exported);

    files.clear();
    int part = 0;
    while (p.parts[(size_t) part].empty())
        ++part;
    view->partBox.setSelectedId (part + 1, juce::sendNotificationSync);
    EXPECT_EQ (p.selectedTrack, part);
    ASSERT_TRUE (view->pianoRoll.filesForDrag (files));
    EXPECT_EQ (juce::File (files[0]).getFileName(), "pista_" + juce::String (part + 1) + ".mid");
    EXPECT_EQ (pythonCount (juce::File (files[0]), "notes"), (int) p.parts[(size_t) part].size());
    juce::ignoreUnused (second);
}

TEST_F (ListenView, VariationsFillTheBoxAndSelectOne)
{
    EXPECT_FALSE (view->variationsBox.isEnabled());
    click (view->variationsButton);
    ASSERT_TRUE (editor_kit::pumpUntil ([this] { return ! p.variationsRunning(); }, 60000));
    ASSERT_EQ (p.getNumVariations(), 4);
    EXPECT_EQ (view->variationsBox.getNumItems(), 4);
    EXPECT_TRUE (view->variationsBox.isEnabled());
    EXPECT_EQ (status(), "4 variaciones generadas; activa la mejor");
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (view->variationsBox.getItemText (i), MelvaneEditor::OrchestrateView::variationItemText (i, p.getVariationScores (i)));

    const int other = (p.activeVariation + 1) % 4;
    view->variationsBox.setSelectedId (other + 1, juce::sendNotificationSync);
    EXPECT_EQ (p.activeVariation, other);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Variación ") + juce::String (other + 1) + " activa");
}

TEST_F (ListenView, SettingsAreUndoableAndTheClosedViewIgnoresLateCallbacks)
{
    click (view->fullOrchestraToggle);
    EXPECT_FALSE (p.fullOrchestra);
    EXPECT_EQ (status(), juce::String::fromUTF8 ("Plantilla apropiada al género: solo las partes con notas"));
    view->textureBox.setSelectedId (4, juce::sendNotificationSync);
    EXPECT_EQ (p.textureTarget, 2);
    view->midiInputBox.setSelectedId (7, juce::sendNotificationSync);
    EXPECT_EQ (p.midiInputTrack.load(), 6);
    click (view->undoButton);
    click (view->undoButton);
    click (view->undoButton);
    EXPECT_TRUE (p.fullOrchestra);
    EXPECT_EQ (p.textureTarget, -1);
    EXPECT_EQ (p.midiInputTrack.load(), 0);

    // A posted rebuild or chooser answer that arrives after the window closed does nothing.
    juce::Component::SafePointer<juce::Component> safe (view);
    editor.reset();
    EXPECT_EQ (safe.getComponent(), nullptr);
    editor_kit::pumpMessages();
}

TEST_F (ListenView, AnotherThreadNeverSeesAHalfMadeRollEdit)
{
    click (view->editBaseToggle);
    auto& roll = view->pianoRoll;
    roll.selectedNote = 15; // the last note: moving it lengthens the melody

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 }, halfMade { 0 };
    std::thread host ([&]
    {
        // What a host saving the project sees: the notes and the bar count together.
        while (! stop.load())
        {
            const StateLock lock (p.stateLock);
            int end = 0;
            for (const auto& n : p.baseMelody.notes)
                end = std::max (end, n.start + n.length);
            if (p.baseMelody.bars != (end + 1919) / 1920)
                ++halfMade;
            ++reads;
        }
    });
    for (int i = 0; i < 200; ++i)
        ASSERT_TRUE (roll.keyPressed (juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0)));
    while (reads.load() < 50)
        std::this_thread::yield();
    stop = true;
    host.join();

    EXPECT_EQ (halfMade.load(), 0);
    EXPECT_EQ (p.baseMelody.notes[15].start, 15 * 480 + 200 * 1920);
    EXPECT_EQ (p.undoHistory.size(), 1u);
}

// "Crear variaciones" returns to the window at once: while the series runs the
// status counts its runs, the listen tab's controls and the header's undo
// and A/B are disabled and the window paints; at the end all comes back with
// the four variations. A window closed during a series finishes it.
TEST_F (ListenView, VariationsRunWhileTheWindowPaints)
{
    {
        // Long enough that the series is still running when the click returns.
        const StateLock lock (p.stateLock);
        for (int placed = 0; placed < 512; placed += 8)
        {
            Section s;
            s.name = "A";
            s.bars = 8;
            p.structure.sections.push_back (s);
        }
        p.structureApplied = true;
    }
    click (view->generateButton);
    ASSERT_EQ (status(), juce::String::fromUTF8 ("Obra generada: el informe, arriba a la derecha"));
    click (view->variationsButton);
    ASSERT_TRUE (p.variationsRunning());
    EXPECT_TRUE (status().startsWith (juce::String::fromUTF8 ("Creando variaciones…"))) << status();
    EXPECT_TRUE (status().endsWith ("/4")) << status();
    EXPECT_FALSE (view->variationsButton.isEnabled());
    EXPECT_FALSE (view->generateButton.isEnabled());
    EXPECT_FALSE (view->styleBox.isEnabled());
    EXPECT_FALSE (view->undoButton.isEnabled());
    EXPECT_FALSE (view->abButton.isEnabled());
    // The window's own refreshes (the header's timer, a tab shown again) keep them so.
    editor->updateUndoButton();
    EXPECT_FALSE (view->undoButton.isEnabled()) << "undo during a series";
    testing_support::pumpMessagesFor (500);
    if (p.variationsRunning())
    {
        EXPECT_FALSE (view->undoButton.isEnabled());
        EXPECT_FALSE (view->abButton.isEnabled());
    }
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, true);
    }

    ASSERT_TRUE (editor_kit::pumpUntil ([this] { return ! p.variationsRunning(); }, 60000));
    EXPECT_EQ (p.getNumVariations(), 4);
    EXPECT_EQ (status(), "4 variaciones generadas; activa la mejor");
    EXPECT_TRUE (view->variationsButton.isEnabled());
    EXPECT_TRUE (view->generateButton.isEnabled());
    EXPECT_TRUE (view->undoButton.isEnabled());
    EXPECT_TRUE (view->abButton.isEnabled());
    EXPECT_EQ (view->variationsBox.getNumItems(), 4);
    EXPECT_EQ (p.getUndoLabel(), "variaciones");

    // Closed during a series: the series ends whole, nothing is left half-way.
    click (view->variationsButton);
    ASSERT_TRUE (p.variationsRunning());
    editor.reset();
    EXPECT_FALSE (p.variationsRunning());
    EXPECT_EQ (p.getNumVariations(), 4);
    EXPECT_TRUE (p.lastOrchestraMidiPath.existsAsFile());
}

TEST_F (ListenView, VariationsGoToTheWorkerWhenTheBookSessionHasNoChapterMusic)
{
    // As the program has it: the book session's hook is always installed,
    // and without chapter music it takes no generation. A series started
    // from the window then runs on the worker, not run by run on the
    // message thread through the hook.
    int hookCalls = 0;
    auto* session = p.getBookSession();
    ASSERT_NE (session, nullptr);
    ASSERT_FALSE (session->recomposesGenerations());
    p.generationHook = [session, &hookCalls] (int32_t seed)
    {
        ++hookCalls;
        return session->chapterRegenerationHook (seed);
    };

    click (view->generateButton);
    ASSERT_EQ (status(), juce::String::fromUTF8 ("Obra generada: el informe, arriba a la derecha"));
    hookCalls = 0;
    click (view->variationsButton);
    ASSERT_TRUE (editor_kit::pumpUntil ([this] { return ! p.variationsRunning(); }, 60000));
    EXPECT_EQ (p.getNumVariations(), 4);
    EXPECT_EQ (hookCalls, 0) << "the runs were made on the message thread through the hook";
    p.generationHook = nullptr;
}
