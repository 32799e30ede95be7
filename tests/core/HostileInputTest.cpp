// The project readers against hostile host states and project files: each
// document is refused, with the project exactly as it was and a message, or
// read into values within their ranges and the document limits. Time and
// memory of each case are measured by bench/hostile_input_bench.

#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/ProjectLimits.h"
#include "core/StateLock.h"
#include "engine/LearnedStyle.h"
#include "language/Translation.h"
#include "sampler/BankFolders.h"
#include "tests/TestEnvironment.h"
#include "tests/core/HostileDocuments.h"
#include "tests/sampler/SoundFontWriter.h"
#include "textguard/XmlGuard.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    // Each test resets the LearnedStyle instance before and after it runs, so nothing a read
    // leaves there carries from one test into the next.
    class HostileInput : public ::testing::Test
    {
    protected:
        void SetUp() override { LearnedStyle::resetInstance(); }
        void TearDown() override { LearnedStyle::resetInstance(); }

        /** A project with notes, a lane, a structure and a variation: what a
            refused document must leave as it was. */
        static void fill (MelvaneProcessor& p)
        {
            // The fields are set under the state lock so they change together as one project
            // state. The report text also serves as a marker: the host-state path returns nothing,
            // so the table test treats a changed report as the sign that a document was read.
            const StateLock lock (p.stateLock);
            p.tempo = 97;
            p.style = 9;
            p.report = "informe anterior";
            ScoreNote n;
            n.pitch = 64;
            n.start = 480;
            n.length = 240;
            p.baseMelody.notes = { n, n };
            // Slot 5 of parts and lanes, the melody, the structure and slot 2 of the single
            // variation each hold something, so a read that clears any of them changes the saved
            // text.
            p.parts[5] = { n };
            p.controllerLanes[5] = { { 0, 11, 80, 5 } };
            p.structure = predefinedForm (1);
            p.structureApplied = true;
            // All four variation vectors are sized to one slot together, since each variation has
            // an entry in every one of them.
            p.variationParts.resize (1);
            p.variationLanes.resize (1);
            p.variationScores.resize (1);
            p.variationReports = { "v" };
            p.variationParts[0][2] = { n };
        }

        // The project's XML text is the snapshot compared before and after a read: equal text
        // means the project was left exactly as it was.
        static juce::String saved (MelvaneProcessor& p) { return p.createProjectXml().toXmlString(); }

        // These are the bounds a successful read must keep. Pitch and velocity stay in 0..127,
        // start is not negative, length is at least 1 and the note ends within maxNoteEndTick. The
        // structure has at most maxProjectSections sections, the melody at most maxProjectBars
        // bars, and the tempo stays in 40..240.
        static void expectWithinRanges (MelvaneProcessor& p, const std::string& what)
        {
            auto inRange = [] (const std::vector<ScoreNote>& notes)
            {
                // The end is summed in 64 bits because start and length are 32-bit: 2147483000 +
                // 2147483000 would overflow an int.
                for (const auto& note : notes)
                    if (note.pitch < 0 || note.pitch > 127 || note.velocity < 0 || note.velocity > 127 || note.start < 0
                        || note.length < 1 || static_cast<int64_t> (note.start) + note.length > maxNoteEndTick)
                        return false;
                return true;
            };
            EXPECT_TRUE (inRange (p.baseMelody.notes)) << what;
            for (const auto& part : p.parts)
                EXPECT_TRUE (inRange (part)) << what;
            for (const auto& slot : p.variationParts)
                for (const auto& part : slot)
                    EXPECT_TRUE (inRange (part)) << what;
            for (const auto& track : p.importedMaterial)
                EXPECT_TRUE (inRange (track.notes)) << what;
            EXPECT_LE (p.structure.sections.size(), static_cast<size_t> (maxProjectSections)) << what;
            EXPECT_LE (p.baseMelody.bars, maxProjectBars) << what;
            EXPECT_TRUE (p.tempo >= 40 && p.tempo <= 240) << what;
        }
    };
}

// Each document goes through both entry points, host state and project file, each time on a
// freshly filled processor.
TEST_F (HostileInput, EveryHostileDocumentIsRefusedUntouchedOrReadWithinRange)
{
    const auto file = testing_support::freshFolder ("hostile").getChildFile ("hostil.melvaneproj");

    for (const auto& doc : hostile::documents())
    {
        for (const bool asHostState : { true, false })
        {
            const std::string what = doc.name + (asHostState ? " (host state)" : " (project file)");
            MelvaneProcessor p (MultiSampler::StartupBank::none);
            fill (p);
            const auto before = saved (p);

            bool read = false;
            if (asHostState)
            {
                const auto block = hostile::hostState (doc.text);
                p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
                // A document that sets the report back to "informe anterior" would be counted here
                // as refused.
                read = p.report != "informe anterior";
            }
            else
            {
                ASSERT_TRUE (file.replaceWithData (doc.text.data(), doc.text.size()));
                read = p.loadProjectFile (file);
            }

            // A document marked as not readable must be refused with a message. One that may be
            // read can still be refused, and is then held only to leaving the project unchanged.
            if (! doc.mayBeRead)
            {
                EXPECT_FALSE (read) << what;
                EXPECT_FALSE (p.projectReadFailure.empty()) << what;
            }
            if (read)
            {
                EXPECT_TRUE (p.projectReadFailure.empty()) << what;
                expectWithinRanges (p, what);
            }
            else
            {
                // A refusal must leave the saved XML identical, byte for byte.
                EXPECT_EQ (saved (p), before) << what;
            }
        }
    }
}

TEST_F (HostileInput, FarNotesAreClampedAndRepeatedLanesReplaced)
{
    // One processor reads both documents in list order, the far-note document first.
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    for (const auto& doc : hostile::documents())
    {
        // Here a note starts at 2147483000 and lasts as long. The reader must keep exactly one
        // note in the imported track, in part 3 and in variation 0's part 2, with its start plus
        // length equal to maxNoteEndTick.
        if (doc.name == "a note at tick 2^31 - 648")
        {
            const auto block = hostile::hostState (doc.text);
            p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
            ASSERT_EQ (p.importedMaterial.size(), 1u);
            for (const auto* notes : { &p.importedMaterial[0].notes, &p.parts[3], &p.variationParts.at (0)[2] })
            {
                ASSERT_EQ (notes->size(), 1u);
                EXPECT_EQ ((*notes)[0].start + (*notes)[0].length, maxNoteEndTick);
            }
        }
        else if (doc.name == "duplicated controller elements")
        {
            // This goes through restoreFromProjectXml directly, without host-state framing. 500
            // copies each of CCs index 4 and Variacion index 0 must leave one lane of 1000 events
            // and a single variation, so each repeat replaces rather than appends.
            ASSERT_TRUE (p.restoreFromProjectXml (juce::ValueTree::fromXml (doc.text)));
            EXPECT_EQ (p.controllerLanes[4].size(), 1000u); // one element's events, not 500 times as many
            ASSERT_EQ (p.variationLanes.size(), 1u);
            EXPECT_EQ (p.variationLanes[0][4].size(), 1000u);
        }
    }
}

TEST_F (HostileInput, OversizedHostStatesAreRefusedWithAMessage)
{
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    fill (p);
    const auto before = saved (p);

    // One byte over the cap, whatever it holds, is not even parsed.
    juce::MemoryBlock huge (static_cast<size_t> (maxHostStateBytes) + 1, true);
    p.setStateInformation (huge.getData(), static_cast<int> (huge.getSize()));
    // The message is stored in Spanish.
    EXPECT_EQ (p.projectReadFailure, "El estado que guarda el anfitrión es demasiado grande: el proyecto no cambia.");
    EXPECT_EQ (saved (p), before);

    // For this scope, ScopedLanguage switches to language 1, and translate maps the stored Spanish
    // message to its English text.
    const testing_support::ScopedLanguage english (1);
    EXPECT_STREQ (translate (p.projectReadFailure.c_str()), "The state the host keeps is too large: the project is unchanged.");

    // The next good state reads and clears the message.
    const auto good = hostile::hostState ("<MelvaneProject tempo=\"120\"/>");
    // A state well under the cap reads normally, and a successful read empties projectReadFailure
    // again.
    p.setStateInformation (good.getData(), static_cast<int> (good.getSize()));
    EXPECT_EQ (p.tempo, 120);
    EXPECT_TRUE (p.projectReadFailure.empty());
}

TEST_F (HostileInput, ProjectsTheProgramWritesStayReadable)
{
    // A long piece near every limit: the largest structure, the most
    // imported notes, and a full set of variations.
    MelvaneProcessor a (MultiSampler::StartupBank::none);
    {
        const StateLock lock (a.stateLock);
        // Each section gets maxProjectBars / maxProjectSections bars by integer division, so the
        // total never passes maxProjectBars.
        a.structure.sections.assign (static_cast<size_t> (maxProjectSections), Section {});
        for (auto& s : a.structure.sections)
            s.bars = maxProjectBars / maxProjectSections;
        a.structureApplied = true;
        ImportedTrack track;
        // The track gets exactly maxImportedNotes notes, 120 ticks apart, which puts it at the
        // import limit.
        for (int i = 0; i < maxImportedNotes; ++i)
        {
            ScoreNote n;
            n.start = i * 120;
            n.length = 120;
            track.notes.push_back (n);
        }
        a.importedMaterial = { track };
        // Six variations with 2000 notes in every part make a large state. Because an oversized
        // state is refused with a message, an empty failure on read-back also shows that it fit.
        a.variationParts.resize (6);
        a.variationLanes.resize (6);
        a.variationScores.resize (6);
        a.variationReports.resize (6);
        for (auto& slot : a.variationParts)
            for (auto& part : slot)
                part.assign (2000, ScoreNote { 60, 0, 480, 90, 0, 0 });
    }
    juce::MemoryBlock state;
    a.getStateInformation (state);

    MelvaneProcessor b (MultiSampler::StartupBank::none);
    b.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_TRUE (b.projectReadFailure.empty()) << b.projectReadFailure;
    EXPECT_EQ (b.structure.sections.size(), static_cast<size_t> (maxProjectSections));
    ASSERT_EQ (b.importedMaterial.size(), 1u);
    EXPECT_EQ (b.importedMaterial[0].notes.size(), static_cast<size_t> (maxImportedNotes));
    EXPECT_EQ (b.variationParts.size(), 6u);
}

TEST_F (HostileInput, ABankMapOfNestedBracketsLeavesTheDefaultBankSearchStanding)
{
    // The default-bank search runs inside the processor's construction: a
    // map that took JUCE's parser down took every plug-in instance with it.
    const auto places = testing_support::freshFolder ("hostile-bank-search");
    const auto bankFolder = places.getChildFile ("local/Fenwald");
    ASSERT_TRUE (bankFolder.createDirectory());
    testing_support::writeSineBank (bankFolder.getChildFile ("orquesta.sf2"));
    // The bank map is 102,400 '[' characters, arrays nested that deep with none closed.
    ASSERT_TRUE (bankFolder.getChildFile ("mapa.json").replaceWithText (juce::String (std::string (100 * 1024, '['))));

    fenwald::BankSearchPlaces search;
    search.localAppData = places.getChildFile ("local");
    search.roamingAppData = places.getChildFile ("roaming");
    search.systemDataFolders = { places.getChildFile ("system") };
    search.moduleFile = places.getChildFile ("lib/quillmere.so");
    search.executableFile = places.getChildFile ("bin/quillmere");
    search.workingFolder = places.getChildFile ("cwd");
    // The previous override is kept and restored after the processor's scope, so later tests
    // search their usual places.
    const auto saved = fenwald::getBankSearchPlacesOverride();
    fenwald::setBankSearchPlacesOverride (search);
    {
        // Built without a StartupBank argument, the processor runs the default-bank search over
        // the override places, where local/Fenwald holds the sine bank and the bracket map.
        MelvaneProcessor p;
        ASSERT_TRUE (p.sampler.waitForStartupBank (10000)); // the default bank arrives in the background
        EXPECT_TRUE (p.sampler.hasBank()) << p.sampler.getStatusText();
        // The sound font loads while its map does not: a refused map does not cost the bank.
        EXPECT_FALSE (p.sampler.isBankMapLoaded());
    }
    fenwald::setBankSearchPlacesOverride (saved);
}

TEST (HostileMidiImport, AMidiImportLargerThanAProjectIsRefusedSoWhatIsSavedAlwaysComesBack)
{
    const auto folder = testing_support::freshFolder ("big-import");
    // A melody track and tracks of other material, each of its own notes.
    const auto write = [&] (const juce::String& name, int materialTracks)
    {
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (480);
        for (int t = 0; t <= materialTracks; ++t)
        {
            juce::MidiMessageSequence track;
            for (int i = 0; i < 8; ++i)
            {
                // Track 0 carries a melody rising from 60. The other tracks cycle pitches 36..75
                // by track and step, on channels 1 to 15.
                const int pitch = t == 0 ? 60 + i : 36 + (t + i) % 40;
                track.addEvent (juce::MidiMessage::noteOn (1 + t % 15, pitch, (juce::uint8) 100), i * 480);
                track.addEvent (juce::MidiMessage::noteOff (1 + t % 15, pitch), i * 480 + 400);
            }
            track.updateMatchedPairs();
            midi.addTrack (track);
        }
        const auto file = folder.getChildFile (name);
        juce::FileOutputStream out (file);
        midi.writeTo (out);
        return file;
    };

    MelvaneProcessor p (MultiSampler::StartupBank::none);
    const auto before = p.baseMelody.notes;
    // The 141-track file (the melody plus 140) must exceed a project's limits, while the 21-track
    // file below must fit. A refusal must leave the melody, the imported material and the undo
    // label as they were.
    EXPECT_FALSE (p.importMidiFile (write ("huge.mid", 140)));
    EXPECT_EQ (p.baseMelody.notes, before);
    EXPECT_TRUE (p.importedMaterial.empty());
    // An empty undo label shows that the refused import recorded no undo step.
    EXPECT_EQ (p.getUndoLabel(), juce::String());
    EXPECT_EQ (p.midiImportFailure, "El MIDI es más grande de lo que cabe en un proyecto (pistas, notas o compases): no se ha importado.");

    // Within the limits: imported, saved, and read back whole.
    ASSERT_TRUE (p.importMidiFile (write ("fine.mid", 20)));
    EXPECT_TRUE (p.midiImportFailure.empty());
    const auto project = folder.getChildFile ("fine.melvaneproj");
    // Saving and loading the accepted import checks that whatever an import lets in can also be
    // written and read back.
    ASSERT_TRUE (p.saveProjectFile (project));
    MelvaneProcessor q (MultiSampler::StartupBank::none);
    ASSERT_TRUE (q.loadProjectFile (project)) << q.projectReadFailure;
    EXPECT_EQ (q.importedMaterial.size(), p.importedMaterial.size());
}

TEST_F (HostileInput, LongTextsInElementsAreReadOrRefusedWithTheirReason)
{
    // Written by hand or by another program: each is read whole, or refused
    // with the project as it was and a reason; none loses a text in silence.
    // The bound only tells a finished read from a hang: ten times the
    // second per 10 MB a read may take, and never below 10 s.
    const auto hangSeconds = [] (const std::string& text) { return std::max (10.0, static_cast<double> (text.size()) / 1e6); };
    // One reason covers both damaged cases: a '*' placed in the middle of the Base64, and Base64
    // that decodes to Latin-1 bytes rather than UTF-8.
    const std::string damaged = "El proyecto no se puede leer: uno de sus textos guardados está dañado y no se puede descifrar.";
    const struct
    {
        const char* name;
        std::string reason; ///< empty: the document is read
    } cases[] {
        { "120,000 long-text holders after 120,000 children", {} },
        { "a 100 MB chapter holder", "El proyecto no se puede leer: el texto de su capítulo pasa de los 16 MB que un proyecto guarda por capítulo." },
        { "a chapter holder with a bad character", damaged },
        { "a chapter holder wrapped by base64", {} },
        { "a chapter holder of Latin-1 text", damaged },
        { "1,000,000 distinct attribute names", "El proyecto no se puede leer: usa más nombres distintos de elementos y atributos de los que el programa admite." },
    };
    const auto file = testing_support::freshFolder ("textos largos").getChildFile ("ajeno.melvaneproj");
    const auto documents = hostile::foreignLongTexts();
    // The case table matches foreignLongTexts by position. The names are compared so that a
    // reordered list fails instead of checking the wrong reasons.
    ASSERT_EQ (documents.size(), std::size (cases));
    for (size_t i = 0; i < documents.size(); ++i)
    {
        const auto& doc = documents[i];
        ASSERT_EQ (doc.name, cases[i].name);
        for (const bool asHostState : { true, false })
        {
            const std::string what = doc.name + (asHostState ? " (host state)" : " (project file)");
            MelvaneProcessor p (MultiSampler::StartupBank::none);
            fill (p);
            const auto before = saved (p);
            // Both paths are timed from just before the read to just after it, framing the host
            // state included.
            const auto started = juce::Time::getMillisecondCounterHiRes();
            if (asHostState)
            {
                const auto block = hostile::hostState (doc.text);
                p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
            }
            else
            {
                ASSERT_TRUE (file.replaceWithData (doc.text.data(), doc.text.size()));
                p.loadProjectFile (file);
            }
            // The limit is one second per million bytes and never under 10 s. The 100 MB holder,
            // 104,857,600 bytes of Base64, gets about 105 s, and the million attribute names,
            // about 12 MB, get 12 s.
            EXPECT_LT ((juce::Time::getMillisecondCounterHiRes() - started) / 1000.0, hangSeconds (doc.text)) << what;
            // An empty expected reason means the read must leave no failure message at all.
            EXPECT_EQ (p.projectReadFailure, cases[i].reason) << what;
            if (! cases[i].reason.empty())
                EXPECT_EQ (saved (p), before) << what;
        }
    }

    // Read whole: the wrapped chapter to its last byte, the report of the last holder.
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    // documents[3] holds the chapter in the base64 tool's 76-character lines. Reading it must skip
    // the line feeds and give the chapter back byte for byte.
    ASSERT_TRUE (file.replaceWithData (documents[3].text.data(), documents[3].text.size()));
    ASSERT_TRUE (p.loadProjectFile (file)) << p.projectReadFailure;
    EXPECT_TRUE (p.getBookSession()->texto == hostile::shortChapter());
    EXPECT_EQ (p.getBookSession()->nombre, "Faro");
    const auto block = hostile::hostState (documents[0].text);
    p.setStateInformation (block.getData(), static_cast<int> (block.getSize()));
    // documents[0] has 120,000 report holders, each "QQ==", the Base64 of "A". The report that
    // remains is the last holder's.
    EXPECT_EQ (p.report, "A");

    // The names are counted before JUCE's parser sees one: it is never asked
    // to pool a million of them.
    const auto& names = documents[5].text;
    // checkXml with the project limits alone must refuse the million-name document, with no parse
    // involved.
    EXPECT_NE (textguard::checkXml (names.data(), names.size(), projectXmlLimits()), textguard::Refusal::none);
}
