// Chapter music and the user's own composing: the chapter takes the
// listen tab's generations only until the user puts a melody, a recipe or a
// structure of their own in place.

#include "core/StateLock.h"
#include "editor/BaseGenView.h"
#include "editor/OrchestrateView.h"
#include "editor/RecipesView.h"
#include "editor/StructureView.h"
#include "tests/MidiTestFile.h"
#include "tests/editor/CapituloViewKit.h"

using capitulo_kit::ChapterTab;
using editor_kit::click;

namespace
{
    const juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    // The piece's length in bars, summed over its sections.
    int64_t barsOf (const Form& form)
    {
        int64_t bars = 0;
        for (const auto& s : form.sections)
            bars += s.bars;
        return bars;
    }

    /** A melody of four 4/4 bars: sixteen quarter notes up and down the C major scale. */
    juce::File fourBarMelody()
    {
        // Onsets fall every 480 ticks, and each note is released 40 ticks before the next onset,
        // so no two notes overlap.
        juce::MidiMessageSequence track;
        const int pitches[] = { 60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60, 67 };
        for (int i = 0; i < 16; ++i)
        {
            track.addEvent (juce::MidiMessage::noteOn (1, pitches[i], (juce::uint8) 96), i * 480);
            track.addEvent (juce::MidiMessage::noteOff (1, pitches[i]), i * 480 + 440);
        }
        return testing_support::writeOneTrackMidi (testing_support::freshFolder ("melodia").getChildFile ("cuatro.mid"), track);
    }

    /** Runs a mido script on a file: its output, or "error: ..." when it fails. */
    juce::String runMido (const char* script, const juce::File& midi)
    {
        juce::ChildProcess python;
        // Runs the system python3 with the script inline and the MIDI path as argv[1]. If the
        // process cannot start, an error text is returned instead of an assertion.
        if (! python.start (juce::StringArray { "/usr/bin/python3", "-c", script, midi.getFullPathName() }))
            return "error: python did not start";
        const auto out = python.readAllProcessOutput().trim();
        // A non-zero exit turns the output, such as a traceback, into an "error: " text.
        // getIntValue reads that text as 0, and string comparisons reject it.
        return python.getExitCode() == 0 ? out : "error: " + out;
    }

    /** The bars the piece spans as mido reads the file: up to the bar of its
        last note-on, over the bars its time signatures give. */
    juce::String barsReadByMido (const juce::File& midi)
    {
        // Counts bars by stepping bar lengths from tick 0 while pos <= last. A bar is
        // ticks_per_beat * 4 * numerator // denominator ticks, so 480 per beat in 3/4 gives 1440.
        // A note-on exactly at a bar's start counts that bar, and with no time signature 4/4 is
        // assumed.
        return runMido ("import sys, mido\n"
                        "m = mido.MidiFile(sys.argv[1])\n"
                        "metres, last = [], 0\n"
                        "for track in m.tracks:\n"
                        "    t = 0\n"
                        "    for e in track:\n"
                        "        t += e.time\n"
                        "        if e.type == 'time_signature': metres.append((t, e.numerator, e.denominator))\n"
                        "        if e.type == 'note_on' and e.velocity > 0: last = max(last, t)\n"
                        "metres = sorted(metres) or [(0, 4, 4)]\n"
                        "bars, pos, i = 0, 0, 0\n"
                        "while pos <= last:\n"
                        "    while i + 1 < len(metres) and metres[i + 1][0] <= pos: i += 1\n"
                        "    pos += m.ticks_per_beat * 4 * metres[i][1] // metres[i][2]\n"
                        "    bars += 1\n"
                        "print(bars)\n", midi);
    }

    /** How many tracks of the file play the four-bar melody from its first
        bar: its sixteen onsets on their beats, at one transposition. */
    juce::String tracksPlayingTheMelody (const juce::File& midi)
    {
        // For each track, collects the pitches on whole beats among the first sixteen. Beat by
        // beat, it keeps only the shifts from -36 to +36 that map the melody note onto a sounding
        // note. A track counts if some shift survives all sixteen beats: extra notes are allowed,
        // but a beat with no matching pitch rules the track out.
        return runMido ("import sys, mido\n"
                        "melody = [60, 62, 64, 65, 67, 69, 71, 72, 71, 69, 67, 65, 64, 62, 60, 67]\n"
                        "m = mido.MidiFile(sys.argv[1])\n"
                        "scale = m.ticks_per_beat\n"
                        "found = 0\n"
                        "for track in m.tracks:\n"
                        "    t, onsets = 0, {}\n"
                        "    for e in track:\n"
                        "        t += e.time\n"
                        "        if e.type == 'note_on' and e.velocity > 0 and t % scale == 0 and t // scale < 16:\n"
                        "            onsets.setdefault(t // scale, set()).add(e.note)\n"
                        "    shifts = set(range(-36, 37))\n"
                        "    for beat, pitch in enumerate(melody):\n"
                        "        shifts &= {n - pitch for n in onsets.get(beat, set())}\n"
                        "    found += 1 if shifts else 0\n"
                        "print(found)\n", midi);
    }

    /** The chapter tab with a three-scene chapter analysed without AI. */
    struct ChapterHold : ChapterTab
    {
        // Views of the fixture's editor, set in SetUp.
        MelvaneEditor::OrchestrateView* listen = nullptr;
        MelvaneEditor::StructureView* structure = nullptr;

        void SetUp() override
        {
            ChapterTab::SetUp();
            listen = &editor->getOrchestrateView();
            structure = &editor->getStructureView();
            // The "* * *" lines split the text into three parts, matching the three-scene chapter
            // the fixture describes.
            useChapter ("Faro", juce::StringArray {
                "Julia sube al faro con miedo y frio en la noche oscura.", "La tormenta golpea los cristales y el viento grita.",
                "* * *", "Al amanecer el mar esta en calma y Julia sonrie feliz.", "Martin llega con pan y risas al muelle soleado.",
                "* * *", "De noche encienden la luz y los barcos vuelven al puerto con alegria." });
            choose (view->viaBox, 6);
            click (view->analyseButton);
            // If route 6 fails to analyse, the ASSERT in SetUp stops the test before its body.
            ASSERT_TRUE (session->analisis.ok);
        }

        /** The chapter tab's "Generar": the chapter's music as the piece. */
        void composeChapter()
        {
            // Generating makes the chapter's plan the piece and starts the hold:
            // recomposesGenerations turns true, and the piece has one section per scene.
            click (view->generateButton);
            ASSERT_TRUE (session->hayPlan) << music().toStdString();
            ASSERT_TRUE (session->recomposesGenerations());
            ASSERT_EQ (pieceSections(), scenes());
        }

        // Each reader takes p.stateLock for its single read. pieceForm returns a copy, so the form
        // can be compared after the lock is released.
        size_t scenes()
        {
            const StateLock lock (p.stateLock);
            return session->analisis.escenas.size();
        }
        size_t pieceSections()
        {
            const StateLock lock (p.stateLock);
            return p.currentForm.sections.size();
        }
        Form pieceForm()
        {
            const StateLock lock (p.stateLock);
            return p.currentForm;
        }
        juce::String listenStatus() const { return listen->statusLabel.getText(); }
        juce::String structureNote()
        {
            // refresh runs first, so the label shows the current hold state; a hidden label counts
            // as no note.
            structure->refresh();
            return structure->resultLabel.isVisible() ? structure->resultLabel.getText() : juce::String();
        }
    };

    // The note shown while the chapter holds: in the listen tab's status and tooltip, and in the
    // structure tab's result.
    const juce::String holdNote = u8 ("«Generar» recompone el capítulo «Faro». Para orquestar tu propia melodía, "
                                      "impórtala, dibújala o captúrala, o aplica una estructura.");
}

TEST_F (ChapterHold, AnImportedMelodyIsOrchestratedAndTheChapterTabStillComposesItsChapter)
{
    composeChapter();
    // Kept to show later that the orchestrated melody gives a piece of a different length.
    const auto chapterBars = barsOf (pieceForm());

    // While the chapter holds, both tabs say what "Generar" does, naming it.
    EXPECT_EQ (listenStatus(), holdNote);
    EXPECT_EQ (listen->generateButton.getTooltip(), holdNote);
    EXPECT_EQ (structureNote(), holdNote);

    // Generating on the listen tab while the chapter holds recomposes the chapter, so the piece
    // keeps one section per scene.
    click (listen->generateButton);
    EXPECT_EQ (listenStatus(), u8 ("Capítulo «Faro» recompuesto: el informe, arriba a la derecha"));
    EXPECT_EQ (pieceSections(), scenes());

    // The user's melody ends the hold: "Generar" orchestrates it.
    listen->importMidi (fourBarMelody());
    EXPECT_EQ (listenStatus(), u8 ("Importados 16 notas"));
    EXPECT_FALSE (session->recomposesGenerations());
    EXPECT_TRUE (session->hayPlan) << "the chapter keeps its analysis and plan";
    EXPECT_EQ (structureNote(), juce::String());

    click (listen->generateButton);
    EXPECT_EQ (listenStatus(), u8 ("Obra generada: el informe, arriba a la derecha"));
    const auto piece = pieceForm();
    {
        const StateLock lock (p.stateLock);
        EXPECT_FALSE (p.structureApplied) << "the chapter's scenes are no structure the user chose";
    }
    ASSERT_TRUE (p.lastOrchestraMidiPath.existsAsFile());
    // mido's bar count for the exported file must match the form's bars.
    EXPECT_EQ (barsReadByMido (p.lastOrchestraMidiPath), juce::String (barsOf (piece)));
    EXPECT_NE (barsOf (piece), chapterBars);
    EXPECT_NE (piece, session->plan.form);
    // At least one track must play the imported melody, at some transposition.
    EXPECT_GE (tracksPlayingTheMelody (p.lastOrchestraMidiPath).getIntValue(), 1)
        << tracksPlayingTheMelody (p.lastOrchestraMidiPath) << ": the exported piece is built on the melody's bars";

    // The chapter tab composes its chapter again, and the hold is back.
    click (view->generateButton);
    ASSERT_TRUE (session->hayPlan) << music().toStdString();
    EXPECT_EQ (pieceSections(), scenes());
    EXPECT_TRUE (session->recomposesGenerations());
    EXPECT_EQ (listenStatus(), holdNote);
}

TEST_F (ChapterHold, EveryChoiceOfTheUsersOwnEndsTheHold)
{
    // A saved recipe gives the recipe case something to load.
    p.saveCurrentAsRecipe ("propia");
    const auto melodyFile = fourBarMelody();
    struct Case
    {
        const char* what;
        std::function<void()> act;
    };
    const std::vector<Case> cases {
        { "import", [&] { listen->importMidi (melodyFile); } },
        { "drop", [&] { editor->filesDropped (juce::StringArray { melodyFile.getFullPathName() }, 10, 10); } },
        { "drawing in the listen roll", [&] {
              listen->editBaseToggle.setToggleState (true, juce::sendNotificationSync);
              listen->pianoRoll.applyEdit ([] (std::vector<ScoreNote>& notes) { notes.push_back ({ 72, 0, 480, 100, 0 }); });
              listen->pianoRoll.onNotesChanged(); // as the roll follows each edit
          } },
        { "drawing in the base-melody roll", [&] {
              auto& roll = editor->getBaseGenView().pianoRoll;
              roll.applyEdit ([] (std::vector<ScoreNote>& notes) { notes.push_back ({ 72, 0, 480, 100, 0 }); });
              roll.onNotesChanged();
          } },
        { "Generar base", [&] { click (editor->getBaseGenView().generateButton); } },
        { "capture", [&] {
              // A capture needs a prepared processor. One 4800-sample block at 48 kHz carries a
              // note-on and its note-off, after which finishMidiCapture must succeed.
              p.prepareToPlay (48000.0, 4800);
              p.startMidiCapture (480, 4);
              juce::MidiBuffer midi;
              midi.addEvent (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90), 10);
              midi.addEvent (juce::MidiMessage::noteOff (1, 64), 4000);
              juce::AudioBuffer<float> audio (2, 4800);
              p.processBlock (audio, midi);
              ASSERT_TRUE (p.finishMidiCapture());
          } },
        { "a recipe", [&] {
              auto& recipes = editor->getRecipesView();
              recipes.refreshList();
              // selected = 0 loads the first recipe in the refreshed list.
              recipes.selected = 0;
              recipes.loadSelected();
          } },
        { "apply structure", [&] { click (structure->applyButton); } },
        { "back to the predefined form", [&] { click (structure->revertButton); } },
    };

    // Each case starts from a freshly recomposed chapter, so the hold ended by one case cannot
    // hide another case's result.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        composeChapter();
        c.act();
        EXPECT_FALSE (session->recomposesGenerations());
        EXPECT_NE (listenStatus(), holdNote);
        EXPECT_EQ (structureNote().contains (u8 ("recompone")), false);
        EXPECT_TRUE (session->hayPlan);
    }
}

TEST_F (ChapterHold, TheHoldsEndSurvivesAReloadAndUndoBringsItBack)
{
    composeChapter();
    listen->importMidi (fourBarMelody());
    ASSERT_FALSE (session->recomposesGenerations());

    // Saved and read back: the chapter's plan returns, its hold does not.
    const auto project = testing_support::freshFolder ("proyecto").getChildFile ("libre.melvaneproj");
    // The project is saved after the import, so the file records that the hold has ended.
    ASSERT_TRUE (p.saveProjectFile (project));
    {
        // A separate processor with no startup bank reads the file, so nothing from p carries
        // over.
        MelvaneProcessor reopened { MultiSampler::StartupBank::none };
        ASSERT_TRUE (reopened.loadProjectFile (project)) << reopened.projectReadFailure;
        auto* restored = reopened.getBookSession();
        EXPECT_TRUE (restored->hayPlan);
        EXPECT_FALSE (restored->recomposesGenerations());
        // Its generation no longer follows the chapter: the generated form differs from the
        // plan's.
        ASSERT_TRUE (reopened.generate()) << reopened.generationFailure;
        const StateLock lock (reopened.stateLock);
        EXPECT_NE (reopened.currentForm, restored->plan.form);
    }

    // Undoing the import puts the chapter's melody and its hold back.
    ASSERT_TRUE (p.undo());
    EXPECT_TRUE (session->recomposesGenerations());
    {
        const StateLock lock (p.stateLock);
        EXPECT_TRUE (p.structureApplied);
        EXPECT_EQ (p.structure, session->plan.form);
    }
    click (listen->generateButton);
    EXPECT_EQ (listenStatus(), u8 ("Capítulo «Faro» recompuesto: el informe, arriba a la derecha"));
    EXPECT_EQ (pieceSections(), scenes());

    // A project saved while the chapter holds keeps holding when read back.
    ASSERT_TRUE (p.saveProjectFile (project));
    MelvaneProcessor reopened { MultiSampler::StartupBank::none };
    ASSERT_TRUE (reopened.loadProjectFile (project)) << reopened.projectReadFailure;
    EXPECT_TRUE (reopened.getBookSession()->recomposesGenerations());
}

TEST_F (ChapterHold, VariationsOfTheHeldChapterSayWhichIsActive)
{
    composeChapter();
    click (listen->variationsButton);
    // Variations run in the background, and up to two minutes are allowed for them to finish.
    ASSERT_TRUE (editor_kit::pumpUntil ([this] { return ! p.variationsRunning(); }, 120000));
    ASSERT_EQ (p.getNumVariations(), 4);
    EXPECT_TRUE (listen->variationsBox.getText().startsWith (u8 ("Variación "))) << listen->variationsBox.getText();
    // While the chapter holds, the status names the chapter and the number of recomposed versions.
    EXPECT_EQ (listenStatus(), u8 ("4 versiones del capítulo «Faro» recompuestas; activa la mejor"));
}
