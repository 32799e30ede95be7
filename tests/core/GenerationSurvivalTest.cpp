// A generated piece through save, reload, export, undo, variations and A/B:
// "orquesta.mid" and the player's events survive a reload unchanged; the
// file always carries the generation's own header; undo puts whole series
// back; failed rewrites of the file say why and change nothing.

#include "tests/core/GenerationTestKit.h"
#include "tests/export/MidiReadBack.h"
#include "tests/sampler/EngineTestRig.h"

#include "core/ProjectFile.h"
#include "core/StateLock.h"
#include "language/Translation.h"

using namespace generation_kit;

namespace
{
    /** Every event the built-in player sends for the whole current piece:
        sample position from the start, part and message bytes, one a line. */
    juce::String playerEvents (MelvaneProcessor& p)
    {
        // At 48000 Hz a block of 4800 samples is a tenth of a second, so the cap of 200000 blocks
        // below allows about 20000 seconds of playback.
        constexpr int block = 4800;
        // The defaults for ppq and bpm are always overwritten by the snapshot taken under the lock
        // just below.
        std::vector<ScoreNote> notes;
        MelvaneProcessor::PartControllerLanes lanes;
        int32_t ppq = 480, bpm = 112;
        {
            // Parts, controller lanes, grid and tempo are copied together under the state lock, so
            // playback runs on one consistent snapshot and not on state read half before and half
            // after a change.
            const StateLock lock (p.stateLock);
            for (const auto& part : p.parts)
                notes.insert (notes.end(), part.begin(), part.end());
            lanes = p.controllerLanes;
            ppq = p.timeline.ppq;
            bpm = p.tempo;
        }
        // Playback is prepared at a fixed rate and block size, so sample positions compare exactly
        // between two processors.
        p.prepareToPlay (48000.0, block);
        // Playback starts at position zero with the copied lanes, so controller events are sent
        // along with the notes.
        p.startPlayback (notes, ppq, bpm, 0.0, &lanes);

        std::string text;
        juce::AudioBuffer<float> audio (2, block);
        // The loop ends when the transport stops at the end of the piece, or after the
        // 200000-block cap if it never stops.
        for (int64_t b = 0; b < 200000 && p.transport.playing.load(); ++b)
        {
            juce::MidiBuffer midi;
            p.processBlock (audio, midi);
            // This counter walks blockEventParts in step with blockMidi, on the premise that the
            // two hold one entry per event in the same order.
            size_t i = 0;
            for (const auto metadata : p.blockMidi)
            {
                const auto message = metadata.getMessage();
                // The position is absolute from the start: for example, an event at sample 100 of
                // block 3 is written as 3 * 4800 + 100 = 14500.
                text += std::to_string (b * block + metadata.samplePosition) + " " + std::to_string (p.blockEventParts[i++]);
                for (int k = 0; k < message.getRawDataSize(); ++k)
                    text += " " + std::to_string (message.getRawData()[k]);
                text += "\n";
            }
        }
        // Playback is stopped so the processor can be played again or compared after this call.
        p.stopPlayback();
        return juce::String (text);
    }

    /** Conductor lines of a file as python3-mido reads them ("tempo @", "metre @", "key @"). */
    juce::StringArray conductorOf (const juce::File& file)
    {
        juce::StringArray lines, conductor;
        lines.addLines (midi_readback::summarise ("mido", file));
        // This counts "track" lines. The second one ends the scan, so only the first track, which
        // holds the conductor events, is read.
        int tracks = 0;
        for (const auto& raw : lines)
        {
            const auto line = raw.trim();
            // The counter is only incremented on lines that start with "track", because the &&
            // stops evaluating before it otherwise.
            if (line.startsWith ("track") && ++tracks > 1)
                break;
            if (line.startsWith ("tempo") || line.startsWith ("metre") || line.startsWith ("key"))
                conductor.add (line);
        }
        return conductor;
    }

    /** An F minor melody in 3/4 at 96 ticks per quarter: another grid,
        metre, key and mode than the kit's C major 4/4 at 480. */
    Melody otherMelody()
    {
        // Each field differs from the kit's melody, so an export that fell back to the current
        // melody's grid, metre or key would show up in the bytes.
        Melody m;
        m.ppq = 96;
        m.timeNumerator = 3;
        m.timeDenominator = 4;
        m.beats = 3;
        m.root = 5;
        m.scale = 1;
        // One note per 96-tick quarter, pitches cycling from 65 to 69. Twelve quarters fill
        // exactly the four bars of 3/4 set below.
        for (int32_t i = 0; i < 12; ++i)
            m.notes.push_back ({ 65 + (i % 5), i * 96, 90, 90, 0 });
        m.bars = 4;
        return m;
    }

    // This fixture adds one imported track before each test, so saving and reloading also has to
    // carry imported material.
    struct Surviving : GeneratingProcessor
    {
        void SetUp() override
        {
            GeneratingProcessor::SetUp();
            ImportedTrack strings;
            strings.name = "Cuerdas";
            for (int32_t i = 0; i < 8; ++i)
                strings.notes.push_back ({ 55 + (i % 3) * 2, i * 960, 960, 70, 0 });
            p.importedMaterial = { strings };
        }

        // The ClockAt lives only for the call, so the seeds generate() takes from the clock are
        // fixed and the same call gives the same piece.
        bool generateAt (int64_t clock)
        {
            const ClockAt at (clock);
            return p.generate();
        }

        // Same as generateAt, but for a series of count variations; each variation's seed comes
        // from the pinned clock.
        bool seriesAt (int64_t clock, int32_t count)
        {
            const ClockAt at (clock);
            return p.generateVariations (count);
        }

        juce::File project (const juce::String& name) const { return documents.getChildFile (name); }
    };

    // Returns the latest note end over all parts, or 0 when every part is empty. The sum is
    // widened to 64 bits so start plus length cannot overflow.
    int64_t lastNoteEnd (const PartNoteLists& parts)
    {
        int64_t end = 0;
        for (const auto& part : parts)
            for (const auto& n : part)
                end = std::max<int64_t> (end, int64_t { n.start } + n.length);
        return end;
    }
}

TEST_F (Surviving, SaveReloadExportGivesTheSameFileAndTheSameEvents)
{
    ASSERT_TRUE (generateAt (1234)); // 108 bars of "Sonata 56"
    // The snapshot is taken before saving, so every later comparison is against the generation
    // exactly as it was made.
    const auto generated = p.takeGeneration();
    ASSERT_EQ (generated.piece.timeline.totalBars, 108);
    ASSERT_FALSE (generated.piece.reincorporatedParts.empty());
    ASSERT_TRUE (std::any_of (generated.parts.begin(), generated.parts.end(), [] (const auto& part) {
        return std::any_of (part.begin(), part.end(), [] (const ScoreNote& n) { return n.articulation != 0; });
    })) << "the piece must carry articulation codes for this test to see them";
    // The file bytes, player events and bar list are captured from the original processor before
    // any save or reload takes place.
    const auto fileBefore = bytesOf (orchestraFile());
    const auto eventsBefore = playerEvents (p);
    const auto barsBefore = p.getBarList();

    ASSERT_TRUE (p.saveProjectFile (project ("obra.melvaneproj")));
    MelvaneProcessor loaded { MultiSampler::StartupBank::none };
    loaded.generationHook = nullptr;
    ASSERT_TRUE (loaded.loadProjectFile (project ("obra.melvaneproj")));
    // The file is deleted first, so the byte comparison below checks a file the reloaded processor
    // wrote itself, not one left behind.
    ASSERT_TRUE (orchestraFile().deleteFile());
    ASSERT_TRUE (loaded.exportOrchestraMidi());

    // The same piece: timeline against the one before saving and against
    // the notes' real extent, the same file byte for byte, the same events.
    const auto reloaded = loaded.takeGeneration();
    EXPECT_TRUE (reloaded.piece.timeline == generated.piece.timeline);
    EXPECT_EQ (reloaded.piece.form, generated.piece.form);
    const int64_t end = lastNoteEnd (reloaded.parts);
    const auto& last = reloaded.piece.timeline.sections.back();
    // The last note must end inside the last bar or at most one bar after it. With 1920-tick bars,
    // end must lie above endTick - 1920 and at or below endTick + 1920.
    EXPECT_GT (end, reloaded.piece.timeline.endTick() - last.ticksPerBar) << "the notes reach the last bar";
    EXPECT_LE (end, reloaded.piece.timeline.endTick() + last.ticksPerBar);
    EXPECT_TRUE (reloaded.parts == generated.parts) << "notes with their articulation codes";
    EXPECT_EQ (reloaded.piece.reincorporatedParts, generated.piece.reincorporatedParts);
    EXPECT_EQ (loaded.getBarList().starts, barsBefore.starts);
    EXPECT_TRUE (bytesOf (orchestraFile()) == fileBefore);
    EXPECT_EQ (playerEvents (loaded), eventsBefore);

    // The ritardando of the file (read by mido) starts in the last two bars.
    const auto conductor = conductorOf (orchestraFile());
    // Two bars of the last section back from the end; the first tempo event of the ritardando must
    // not come earlier than this.
    const int32_t lastTwoBars = reloaded.piece.timeline.endTick() - 2 * last.ticksPerBar;
    EXPECT_TRUE (conductor.contains (midi_readback::tempoLine (reloaded.piece.timeline.ritardando.front().tick,
                                                               reloaded.piece.timeline.tempoAt (reloaded.piece.timeline.ritardando.front().tick))));
    EXPECT_GE (reloaded.piece.timeline.ritardando.front().tick, lastTwoBars);

    // The host's state carries the same.
    juce::MemoryBlock state;
    // The host state comes from the original processor, so this checks the host route on its own,
    // apart from the project file.
    p.getStateInformation (state);
    MelvaneProcessor hosted { MultiSampler::StartupBank::none };
    hosted.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_TRUE (hosted.takeGeneration().piece.timeline == generated.piece.timeline);
}

TEST_F (Surviving, OlderDocumentsLoadAndGetTheFormTheirNotesReach)
{
    ASSERT_TRUE (generateAt (1234));
    const auto generated = p.takeGeneration();

    // What an older writer saved: no "Obra", no articulation codes.
    auto document = p.createProjectXml();
    // This asserts the element exists, so that the removal below really takes something out rather
    // than passing trivially.
    ASSERT_TRUE (document.getChildWithName ("Obra").isValid());
    document.removeChild (document.getChildWithName ("Obra"), nullptr);
    // removeProperty leaves alone any child that has no such property, so every child can be
    // visited.
    for (auto child : document)
        child.removeProperty ("articulaciones", nullptr);

    MelvaneProcessor older { MultiSampler::StartupBank::none };
    older.restoreFromProjectXml (document);
    // Without the "Obra" element, the form is rebuilt from how far the notes reach: 108 bars, not
    // 56.
    EXPECT_EQ (totalBars (older.currentForm), 108) << "not the unfitted 56 bars of the predefined form";
    EXPECT_TRUE (older.timeline == generated.piece.timeline);
    for (const auto& part : older.parts)
        for (const auto& n : part)
            ASSERT_EQ (n.articulation, 0);

    // An articulation text that does not match its notes is passed over.
    auto mismatched = p.createProjectXml();
    // One extra character makes each articulation text longer than its note list. Every code then
    // reads as 0, so a mismatched text is dropped whole, never applied in part.
    for (auto child : mismatched)
        if (child.hasProperty ("articulaciones"))
            child.setProperty ("articulaciones", child.getProperty ("articulaciones").toString() + "1", nullptr);
    MelvaneProcessor q { MultiSampler::StartupBank::none };
    q.restoreFromProjectXml (mismatched);
    for (const auto& part : q.parts)
        for (const auto& n : part)
            ASSERT_EQ (n.articulation, 0);
}

TEST_F (Surviving, OrchestraFileKeepsTheGenerationsHeaderAfterANewMelody)
{
    ASSERT_TRUE (generateAt (1234));
    const auto first = bytesOf (orchestraFile());
    // A second generation at another clock, so the A/B swap below has two different files to move
    // between.
    ASSERT_TRUE (generateAt (98765));
    const auto second = bytesOf (orchestraFile());
    const auto conductor = conductorOf (orchestraFile());
    // The kit's melody is in C major 4/4, so the conductor track shows zero accidentals and a 4/4
    // metre at tick 0.
    ASSERT_TRUE (conductor.contains ("key @0 0 major")) << conductor.joinIntoString ("\n");
    ASSERT_TRUE (conductor.contains ("metre @0 4/4"));

    // A new melody in F minor 3/4 from the generator, not orchestrated:
    // every rewrite of the file still writes each generation as it was made.
    MelodyGenSettings fMinor;
    fMinor.tonic = 5;
    fMinor.scale = 1;
    fMinor.timeNumerator = 3;
    {
        const ClockAt clock (4242);
        // The new melody is only generated here; no generate() follows, so the held generation
        // still belongs to the C major melody.
        ASSERT_TRUE (p.generateBaseMelody (fMinor));
    }
    // Rewriting the file from the held generation has to give the second generation's bytes
    // exactly, whatever the current melody is.
    ASSERT_TRUE (p.exportOrchestraMidi());
    EXPECT_TRUE (bytesOf (orchestraFile()) == second);
    // A/B swaps which generation is written, and the file follows: first, then second again. The
    // header stays the generation's own each time.
    ASSERT_TRUE (p.toggleAB());
    EXPECT_TRUE (bytesOf (orchestraFile()) == first);
    ASSERT_TRUE (p.toggleAB());
    EXPECT_TRUE (bytesOf (orchestraFile()) == second);
    EXPECT_EQ (conductorOf (orchestraFile()), conductor);

    // Another grid as well (96 ticks per quarter): the generation's own stays.
    {
        // The melody is replaced under the state lock, the same way other state changes in these
        // tests are made.
        const StateLock lock (p.stateLock);
        p.baseMelody = otherMelody();
    }
    ASSERT_TRUE (p.exportOrchestraMidi());
    EXPECT_TRUE (bytesOf (orchestraFile()) == second);
    // The second bar starts at 4 beats × 480 ticks = 1920, from the generation's grid, not 3 × 96
    // from the new melody.
    EXPECT_EQ (p.getBarList().starts.at (1), 1920) << "bars of the generation's 4/4 at 480 ticks per quarter";

    // The melody's own file is in its own key, metre and grid.
    ASSERT_TRUE (p.exportBaseMelodyMidi());
    const auto melodyFile = documents.getChildFile ("Quillmere").getChildFile ("melodia_base.mid");
    const auto summary = midi_readback::summarise ("mido", melodyFile);
    // F minor has four flats, shown by mido as "-4 minor", and the metre is 3/4: the melody file
    // keeps its own header.
    EXPECT_TRUE (summary.contains ("key @0 -4 minor")) << summary;
    EXPECT_TRUE (summary.contains ("metre @0 3/4")) << summary;
}

TEST_F (Surviving, UndoPutsWholeSeriesBack)
{
    ASSERT_TRUE (seriesAt (1000, 3));
    const auto firstSeries = variationsOf (p);
    const auto firstActive = p.activeVariation;
    // The shown generation can differ from its stored slot, since the shown one carries the
    // report's variation list.
    const auto firstShown = p.takeGeneration();

    ASSERT_TRUE (seriesAt (2000, 4));
    const auto secondSeries = variationsOf (p);
    ASSERT_NE (firstSeries, secondSeries);

    // Two series, undo, select: the first series comes back whole and the
    // second is gone; choosing a variation overwrites none of either.
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (variationsOf (p), firstSeries);
    EXPECT_EQ (p.activeVariation, firstActive);
    EXPECT_TRUE (p.takeGeneration() == firstShown) << "scores, report and placed parts with the notes";
    // Any index other than the active one will do; with three variations, 0 or 1 always exists and
    // differs from firstActive.
    const int32_t other = firstActive == 0 ? 1 : 0;
    ASSERT_TRUE (p.selectVariation (other));
    auto expected = firstSeries;
    expected[static_cast<size_t> (firstActive)] = firstShown; // the one left takes its shown form
    EXPECT_EQ (variationsOf (p), expected);
    // The selected variation's notes become the current parts exactly as they were stored.
    EXPECT_TRUE (p.parts == firstSeries[static_cast<size_t> (other)].parts);

    // Generate, then undo: the series and its active variation are back.
    const auto beforeGenerate = variationsOf (p);
    const auto activeBeforeGenerate = p.activeVariation;
    ASSERT_TRUE (generateAt (3000));
    // A single generation clears the series, and -1 marks that no variation is active.
    EXPECT_EQ (p.getNumVariations(), 0);
    EXPECT_EQ (p.activeVariation, -1);
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (variationsOf (p), beforeGenerate);
    EXPECT_EQ (p.activeVariation, activeBeforeGenerate);
    // After undo the active index points inside the restored series.
    EXPECT_LT (p.activeVariation, p.getNumVariations());
}

TEST_F (Surviving, AbAcrossUndoLosesNoVariation)
{
    ASSERT_TRUE (generateAt (1111));
    const auto firstGeneration = p.takeGeneration();
    ASSERT_TRUE (seriesAt (5000, 3));
    const int32_t active = p.activeVariation;
    const auto shownVariation = p.takeGeneration();
    auto series = variationsOf (p);
    // The expected series has the active slot replaced by its shown form, matching what a later
    // selection leaves behind.
    series[static_cast<size_t> (active)] = shownVariation;

    ASSERT_TRUE (p.toggleAB()); // the first generation is heard; the variation waits
    // The undo step is pushed before the tempo change, so undo returns to the state that A/B was
    // showing then.
    ASSERT_TRUE (p.pushUndoStep ("tempo"));
    {
        const StateLock lock (p.stateLock);
        p.tempo = 61;
    }
    ASSERT_TRUE (p.undo());
    // Undo also brings back the A/B state of that step, with no previous generation held or shown.
    EXPECT_FALSE (p.showingPrevious);
    EXPECT_FALSE (p.hasPrevious);
    EXPECT_TRUE (p.takeGeneration() == firstGeneration);
    EXPECT_EQ (p.activeVariation, -1) << "what is held is not a variation";
    EXPECT_EQ (variationsOf (p), series);

    // Choosing each variation in turn overwrites none of them.
    for (int32_t i = 0; i < p.getNumVariations(); ++i)
        ASSERT_TRUE (p.selectVariation (i));
    // After every variation has been selected once, each slot must still hold its own notes.
    for (size_t i = 0; i < series.size(); ++i)
        EXPECT_TRUE (p.getVariation (static_cast<int32_t> (i)).parts == series[i].parts) << i;
}

TEST_F (Surviving, FailedRewritesSayWhyAndChangeNothing)
{
    ASSERT_TRUE (generateAt (1111));
    ASSERT_TRUE (seriesAt (5000, 2));
    const auto current = p.takeGeneration();
    const auto variations = variationsOf (p);
    const auto active = p.activeVariation;
    const auto previous = p.previousGeneration;

    // A folder takes the output file's name, so every rewrite of the file fails.
    ASSERT_TRUE (orchestraFile().deleteFile() && orchestraFile().createDirectory());
    // After each failed call this checks that nothing moved and that the failure message names the
    // folder.
    const auto unchanged = [&]
    {
        EXPECT_TRUE (p.takeGeneration() == current);
        EXPECT_EQ (variationsOf (p), variations);
        EXPECT_EQ (p.activeVariation, active);
        EXPECT_TRUE (p.hasPrevious);
        EXPECT_FALSE (p.showingPrevious);
        EXPECT_TRUE (p.previousGeneration == previous);
        EXPECT_TRUE (saysTheOrchestraFileIsAFolder (p.generationFailure));
    };

    EXPECT_FALSE (p.toggleAB());
    unchanged();
    // The message is cleared between calls, so the next check proves that selectVariation set it
    // again on its own.
    p.generationFailure.clear();
    // With two variations, 1 - active is the other one, so this selection would have to rewrite
    // the file.
    EXPECT_FALSE (p.selectVariation (1 - active));
    unchanged();
    orchestraFile().deleteRecursively();

    // An invalid choice is refused without a cause to show.
    p.generationFailure.clear();
    // Selecting the active index or one out of range fails before any file work, so no failure
    // message is left.
    EXPECT_FALSE (p.selectVariation (active));
    EXPECT_FALSE (p.selectVariation (7));
    EXPECT_TRUE (p.generationFailure.empty());
}

TEST_F (Surviving, SeriesStartsFromNothingAndAMelodyWithoutBarsSaysSo)
{
    ASSERT_TRUE (generateAt (1111));
    struct Seen { size_t notes; double overall; int reportLength; };
    std::vector<Seen> seen;
    // The hook runs once per variation, before orchestration, and records the notes, score and
    // report length it sees at that moment.
    p.generationHook = [&] (int32_t)
    {
        size_t notes = 0;
        for (const auto& part : p.parts)
            notes += part.size();
        seen.push_back ({ notes, p.scores.overall, p.report.length() });
        return -1; // orchestrate as usual
    };
    ASSERT_TRUE (seriesAt (5000, 2));
    ASSERT_EQ (seen.size(), 2u);
    // At the first run the processor holds no notes, no score and no report: the series does not
    // build on the generation before it.
    EXPECT_EQ (seen[0].notes, 0u);
    EXPECT_EQ (seen[0].overall, 0.0);
    EXPECT_EQ (seen[0].reportLength, 0);
    p.generationHook = nullptr;

    const auto steps = p.undoHistory.size();
    const auto shown = p.takeGeneration();
    {
        const StateLock lock (p.stateLock);
        // A melody with no bars; the change is made under the lock like the others.
        p.baseMelody.bars = 0;
    }
    // Generating, a series and orchestration all fail with the same message and add no undo step;
    // the shown generation stays.
    EXPECT_FALSE (generateAt (7777));
    EXPECT_EQ (p.generationFailure, "La melodía base no tiene compases");
    EXPECT_FALSE (seriesAt (7777, 2));
    EXPECT_EQ (p.generationFailure, "La melodía base no tiene compases");
    EXPECT_FALSE (p.orchestrate (99));
    EXPECT_EQ (p.generationFailure, "La melodía base no tiene compases");
    EXPECT_EQ (p.undoHistory.size(), steps);
    EXPECT_TRUE (p.takeGeneration() == shown);
}

TEST (ProjectFileRoot, ForeignXmlIsRefusedAndTheProjectStays)
{
    MelvaneProcessor p { MultiSampler::StartupBank::none };
    {
        const StateLock lock (p.stateLock);
        p.baseMelody = baseMelody();
        // One note in part 11, so the document has content that a wrong load would visibly change.
        p.parts[11] = { { 72, 0, 480, 90, 11 } };
    }
    // A labelled undo step, so the history can be checked after the refused load as well.
    ASSERT_TRUE (p.pushUndoStep ("tempo"));
    const auto before = p.createProjectXml().toXmlString();

    const auto folder = testing_support::freshFolder ("foreign");
    const auto svg = folder.getChildFile ("dibujo.melvaneproj");
    // Well-formed XML with a project file's name but a foreign root element: it has to be refused
    // by its content.
    ASSERT_TRUE (svg.replaceWithText (R"(<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="5" height="5"/></svg>)"));
    EXPECT_FALSE (p.loadProjectFile (svg));
    EXPECT_EQ (p.projectReadFailure, "Este archivo no es un proyecto de Quillmere");
    {
        // The failure is stored as the source text and only translated when shown; here it is
        // checked in the other language for this scope.
        const testing_support::ScopedLanguage english (1);
        EXPECT_EQ (tr (p.projectReadFailure.c_str()), "This file is not a Quillmere project");
    }
    EXPECT_EQ (p.createProjectXml().toXmlString(), before);
    EXPECT_EQ (p.getUndoLabel(), "tempo");

    // A missing file gives a different message than a foreign one.
    EXPECT_FALSE (p.loadProjectFile (folder.getChildFile ("absent.melvaneproj")));
    EXPECT_EQ (p.projectReadFailure, "No se ha podido leer el archivo del proyecto");

    const auto own = folder.getChildFile ("propio.melvaneproj");
    ASSERT_TRUE (p.saveProjectFile (own));
    // A successful load of the processor's own file clears any earlier failure message.
    EXPECT_TRUE (p.loadProjectFile (own));
    EXPECT_TRUE (p.projectReadFailure.empty());
}

TEST (ProjectPartSounds, ChoicesReadWithoutABankAreKeptUntilOneArrives)
{
    // Part 4 names no preset and no layer, with morphB -1; part 3 names both, so the two cases are
    // read side by side.
    const auto document = juce::parseXML (R"(<MelvaneProject partesVersion="4">
          <Part index="3" preset="7" presetName="P12" morphB="2" morphName="P40" morphMix="0.5"/>
          <Part index="4" preset="9" presetName="" morphB="-1" morphName="" morphMix="0.0"/>
        </MelvaneProject>)");
    ASSERT_NE (document, nullptr);

    MelvaneProcessor p { MultiSampler::StartupBank::none };
    ASSERT_FALSE (p.sampler.hasBank());
    p.restoreFromProjectXml (juce::ValueTree::fromXml (*document));

    // Saved back exactly as read.
    const auto saved = p.createProjectXml();
    // Parts are found by their index property, not by their order among the children.
    juce::ValueTree part3, part4;
    for (const auto& child : saved)
    {
        if (child.hasType ("Part") && static_cast<int> (child["index"]) == 3) part3 = child;
        if (child.hasType ("Part") && static_cast<int> (child["index"]) == 4) part4 = child;
    }
    // With no bank loaded, the numbers and names are kept as text and written back unchanged.
    EXPECT_EQ (part3["preset"].toString(), "7");
    EXPECT_EQ (part3["presetName"].toString(), "P12");
    EXPECT_EQ (part3["morphB"].toString(), "2");
    EXPECT_EQ (part3["morphName"].toString(), "P40");
    EXPECT_EQ (static_cast<double> (part3["morphMix"]), 0.5);
    EXPECT_EQ (part4["preset"].toString(), "9");

    // A bank arrives: the named presets are found in it by name.
    const auto bank = testing_support::sinePresets (50).writeTo (testing_support::freshFolder ("arriving").getChildFile ("b.sf2"));
    ASSERT_TRUE (p.loadSoundBank (bank));
    // The presets are matched by name in the arriving bank, not taken from the stored numbers.
    EXPECT_EQ (p.sampler.getPartPreset (3), p.sampler.findPresetByName ("P12"));
    EXPECT_EQ (p.sampler.getPartLayerPreset (3), p.sampler.findPresetByName ("P40"));
    EXPECT_FLOAT_EQ (p.sampler.getPartLayerMix (3), 0.5f);
    for (const auto& child : p.createProjectXml())
        if (child.hasType ("Part") && static_cast<int> (child["index"]) == 3)
            EXPECT_EQ (child["presetName"].toString(), "P12");
}

TEST (ProjectPartSounds, KeptChoicesApplyWhicheverWayTheBankArrives)
{
    // A project read while no bank was loaded (a host restoring a session
    // while the default bank still loads): the bank that arrives later, by
    // any route, gives the parts the sounds the project named.
    struct Route { const char* what; std::function<void (MelvaneProcessor&, const juce::File&)> load; };
    // Each route loads the same bank a different way; both must apply the kept choices.
    const Route routes[] = {
        { "the background loader", [] (MelvaneProcessor& p, const juce::File& bank) { p.sampler.loadBankInBackground (bank); } },
        { "a load on the message thread", [] (MelvaneProcessor& p, const juce::File& bank) { ASSERT_TRUE (p.sampler.loadBank (bank)); } },
    };
    const auto bank = testing_support::sinePresets (50).writeTo (testing_support::freshFolder ("arriving-later").getChildFile ("b.sf2"));
    for (const auto& route : routes)
    {
        // A fresh document and processor for each route, so choices applied by one route cannot
        // carry into the other.
        const auto document = juce::parseXML (R"(<MelvaneProject partesVersion="4">
              <Part index="3" preset="7" presetName="P12" morphB="2" morphName="P40" morphMix="0.5"/>
            </MelvaneProject>)");
        ASSERT_NE (document, nullptr);
        MelvaneProcessor p { MultiSampler::StartupBank::none };
        int bankChanges = 0;
        // The hook counts only notifications that carry the bankChanged bit.
        p.contentChangedHook = [&bankChanges] (int changes) { bankChanges += (changes & MelvaneProcessor::bankChanged) != 0 ? 1 : 0; };
        ASSERT_TRUE (p.restoreFromProjectXml (juce::ValueTree::fromXml (*document)));

        route.load (p, bank);
        // This waits up to 20 seconds while pumping messages, so the background route can deliver
        // its result on the message thread.
        const auto end = juce::Time::getMillisecondCounter() + 20000;
        while (bankChanges == 0 && juce::Time::getMillisecondCounter() < end)
            testing_support::pumpMessagesFor (5);
        // Exactly one bank change is expected per route, so the choices are applied once, when the
        // bank arrives.
        ASSERT_EQ (bankChanges, 1) << route.what;
        EXPECT_EQ (p.sampler.getPartPreset (3), p.sampler.findPresetByName ("P12")) << route.what;
        EXPECT_EQ (p.sampler.getPartLayerPreset (3), p.sampler.findPresetByName ("P40")) << route.what;
        EXPECT_FLOAT_EQ (p.sampler.getPartLayerMix (3), 0.5f) << route.what;
    }
}
