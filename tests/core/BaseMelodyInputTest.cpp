// The processor's base-melody input: the generator behind "melodía base",
// MIDI import with its undo step and learning, the bar count and bar list.

#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "engine/LearnedStyle.h"
#include "engine/MidiImport.h"
#include "language/Translation.h"
#include "platform/MillisecondClock.h"
#include "tests/engine/PythonReference.h"
#include "tests/engine/SmfBytes.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    using namespace testing_support;

    ScoreNote note (int pitch, int start, int length = 480)
    {
        ScoreNote n;
        n.pitch = pitch;
        n.start = start;
        n.length = length;
        return n;
    }

    /** A file in this run's own scratch folder below the isolated test root. */
    juce::File scratch (const juce::String& name)
    {
        // The folder is created on the first call and shared by every later call in the run, so
        // every test writes its files into the same place.
        static const auto folder = testing_support::freshFolder ("melody-input");
        return folder.getChildFile (name);
    }

    juce::File writeBytes (const juce::String& name, const Bytes& bytes)
    {
        const auto file = scratch (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    juce::File midoFixture()
    {
        const auto file = scratch ("mido.mid");
        const auto written = runPython ({ repositoryRoot().getChildFile ("tests/data/import_midi_fixture.py").getFullPathName(),
                                          file.getFullPathName() });
        // If the Python script fails, this returns an empty File, and the caller's existsAsFile
        // assertion stops the test instead of importing nothing.
        return written.has_value() ? file : juce::File();
    }

    class BaseMelodyInput : public ::testing::Test
    {
    protected:
        void SetUp() override { reset(); }
        void TearDown() override
        {
            reset();
            // Clearing the time source keeps a fixed clock set by one test from reaching the tests
            // after it.
            platform::setCurrentTimeSource ({});
        }
        static void reset()
        {
            // LearnedStyle is a single shared instance, so it is reset before and after each test
            // to keep learned samples from carrying over; learning is switched on because the
            // import test counts samples.
            LearnedStyle::resetInstance();
            LearnedStyle::instance().setEnabled (true);
        }

        /** Everything a failed operation must leave as it was. */
        static juce::String snapshot (MelvaneProcessor& p)
        {
            // Joining the project XML with the undo-history size means two equal snapshots show
            // that neither the project state nor the undo stack changed.
            return p.createProjectXml().toXmlString() + "|" + juce::String ((int) p.undoHistory.size());
        }
    };
}

TEST_F (BaseMelodyInput, GeneratedMelodyTakesTheSeedStyleTonicAndMetre)
{
    // The melody seed this test expects, 0x23456789, is the low 32 bits of this fixed clock value.
    platform::setCurrentTimeSource ([] { return int64_t { 0x123456789 }; });

    MelvaneProcessor p;
    p.style = 7;
    MelodyGenSettings settings;
    settings.tonic = 14;
    settings.scale = 1;
    settings.bars = 4;
    settings.style = 0;               // replaced by the project's style
    // A zero numerator and a denominator of 16 are both out of range, so the checks below can show
    // how each is corrected.
    settings.timeNumerator = 0;
    settings.timeDenominator = 16;

    ASSERT_TRUE (p.generateBaseMelody (settings));
    EXPECT_TRUE (p.undoHistory.empty()) << "no melody to lose, no undo step";

    auto expectedSettings = settings;
    expectedSettings.style = 7;
    EXPECT_EQ (p.baseMelody.notes, generateBestMelody (expectedSettings, 0x23456789u, 480, 12));
    EXPECT_EQ (p.baseMelody.root, 2);            // 14 modulo 12
    EXPECT_EQ (p.baseMelody.scale, 1);
    EXPECT_EQ (p.baseMelody.timeNumerator, 1);   // at least 1
    EXPECT_EQ (p.baseMelody.timeDenominator, 4); // only 2 and 8 are kept
    EXPECT_EQ (p.baseMelody.beats, 1);
    const auto& last = p.baseMelody.notes.back();
    // The bar count is the last note's end rounded up to whole 480-tick bars; for example, an end
    // at tick 1921 gives (1921 + 479) / 480 = 5.
    EXPECT_EQ (p.baseMelody.bars, (last.start + last.length + 479) / 480);

    // A second melody replaces one: undoable as "melodía base".
    const auto first = p.baseMelody;
    // A negative tonic checks wrapping: -1 must come out as root 11.
    settings.tonic = -1;
    settings.timeNumerator = 3;
    settings.timeDenominator = 8;
    ASSERT_TRUE (p.generateBaseMelody (settings));
    EXPECT_EQ (p.getUndoLabel(), juce::String::fromUTF8 ("melodía base"));
    EXPECT_EQ (p.baseMelody.root, 11);
    EXPECT_EQ (p.baseMelody.timeDenominator, 8);
    EXPECT_EQ (p.baseMelody.beats, 1);           // 3 x 4 / 8
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.baseMelody.notes, first.notes);
    EXPECT_EQ (p.baseMelody.root, 2);
}

TEST_F (BaseMelodyInput, TinyResolutionsNeitherHangNorDivideByZero)
{
    // These resolutions are so small that a beat or bar could be zero ticks long under integer
    // division.
    for (const int ppq : { 1, 2, 3, 4 })
    {
        MelvaneProcessor p;
        p.baseMelody.ppq = ppq;
        MelodyGenSettings settings;
        settings.density = 2;
        // Generation may refuse such a resolution, so the bar count is only checked when it
        // succeeds.
        if (p.generateBaseMelody (settings))
            EXPECT_GE (p.baseMelody.bars, 1) << ppq;

        p.baseMelody.notes = { note (60, 0, 7) };
        p.baseMelody.timeNumerator = 1;
        p.baseMelody.timeDenominator = 32;
        p.updateMelodyBarCount();    // a bar shorter than two ticks: one bar per tick
        EXPECT_GE (p.baseMelody.bars, 1) << ppq;
    }
}

TEST_F (BaseMelodyInput, ImportReplacesMelodyAndMaterialAndUndoPutsBothBack)
{
    const auto file = midoFixture();
    ASSERT_TRUE (file.existsAsFile());

    MelvaneProcessor p;
    {
        // The state is seeded under the processor's lock; the copies below are taken after the
        // lock is released.
        const StateLock lock (p.stateLock);
        p.baseMelody.notes = { note (60, 0), note (62, 480), note (64, 960) };
        p.baseMelody.root = 5;
        p.baseMelody.timeNumerator = 3;
        ImportedTrack old;
        old.name = "antes";
        old.notes = { note (40, 0) };
        p.importedMaterial = { old };
    }
    const auto previousMelody = p.baseMelody;
    const auto previousMaterial = p.importedMaterial;
    auto& style = LearnedStyle::instance();
    // The statistics text taken before the import lets the test show that undo removes what the
    // import learned.
    const auto statisticsBefore = style.saveText();
    int hookCalls = 0;
    // The hook counts change notifications; exactly one is expected for one import that learns.
    p.learnedStyleChangedHook = [&] { ++hookCalls; };

    ASSERT_TRUE (p.importMidiFile (file));
    EXPECT_EQ (p.getUndoLabel(), "importar MIDI");
    EXPECT_EQ (p.baseMelody.notes.size(), 5u);
    EXPECT_EQ (p.baseMelody.ppq, 480);
    EXPECT_EQ (p.baseMelody.root, p.baseMelody.detectKey());
    EXPECT_EQ (p.baseMelody.scale, p.baseMelody.detectTonicMode());
    EXPECT_EQ (p.baseMelody.timeNumerator, 3);   // the project's metre stays
    EXPECT_EQ (p.baseMelody.bars, 4);            // ends in bar 3 of 3/4: never below 4
    ASSERT_EQ (p.importedMaterial.size(), 2u);
    EXPECT_EQ (p.importedMaterial[0].name, "Bajo");
    EXPECT_EQ (style.sampleCount(), 4);          // five onsets, four pairs
    EXPECT_EQ (hookCalls, 1);

    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.baseMelody.notes, previousMelody.notes);
    EXPECT_EQ (p.baseMelody.root, 5);
    EXPECT_EQ (p.importedMaterial, previousMaterial);
    EXPECT_EQ (style.saveText(), statisticsBefore);

    // Without the learning switch nothing is learned and the hook stays silent.
    p.learn = false;
    // Undo has already put the statistics back to the empty reset state, so zero samples
    // afterwards means this import learned nothing.
    ASSERT_TRUE (p.importMidiFile (file));
    EXPECT_EQ (style.sampleCount(), 0);
    EXPECT_EQ (hookCalls, 1);
}

TEST_F (BaseMelodyInput, RefusedFilesChangeNothing)
{
    MelvaneProcessor p;
    {
        const StateLock lock (p.stateLock);
        p.baseMelody.notes = { note (60, 0), note (62, 480) };
        ImportedTrack kept;
        kept.notes = { note (48, 0) };
        p.importedMaterial = { kept };
    }
    const auto before = snapshot (p);
    const auto statistics = LearnedStyle::instance().saveText();

    // Each file here is expected to be refused, and each refusal must leave the snapshot and the
    // learned statistics as they were.
    const juce::File files[] = {
        scratch ("absent.mid"),
        writeBytes ("notes-off.mid", smf (480, { track ({ 0x00, 0x90, 60, 0, 0x10, 0x80, 60, 0 }) })),
        writeBytes ("division0.mid", smf (0, { track (noteOnsAt ({ { 0, 60 } })) })),
        writeBytes ("smpte0.mid", smf (0xe700, { track (noteOnsAt ({ { 0, 60 } })) })),
        writeBytes ("text.mid", Bytes { 'h', 'e', 'l', 'l', 'o' }),
        juce::File ("/dev/null"),
    };
    for (const auto& file : files)
    {
        EXPECT_FALSE (p.importMidiFile (file)) << file.getFullPathName();
        EXPECT_EQ (snapshot (p), before) << file.getFullPathName();
        // Every refusal has a reason, with a row in the translation table.
        EXPECT_FALSE (p.midiImportFailure.empty()) << file.getFullPathName();
        // With language 1 active, a translation that differs from the Spanish message proves the
        // table has a row for it.
        const testing_support::ScopedLanguage english (1);
        EXPECT_NE (std::string (translate (p.midiImportFailure.c_str())), p.midiImportFailure);
    }
    // After the loop the message is the one for the last entry, /dev/null, so a device path is
    // reported as not a file.
    EXPECT_EQ (p.midiImportFailure, "No se encuentra el archivo MIDI, o no es un archivo: no se ha importado.");
    EXPECT_EQ (LearnedStyle::instance().saveText(), statistics);
}

TEST_F (BaseMelodyInput, ImportCountsWholeBarsWhileTheEditorCountsStartedOnes)
{
    // The last note ends one tick into bar 11 (4/4, 1920 ticks a bar).
    MelvaneProcessor p;
    p.learn = false;
    // Learning is off, so only the bar count is at stake; the two onsets are 18721 ticks apart.
    ASSERT_TRUE (p.importMidiFile (writeBytes ("bars.mid", smf (480, { track (noteOnsAt ({ { 0, 60 }, { 18721, 62 } })) }))));
    ASSERT_EQ (p.baseMelody.notes.back().start, 18721);
    // The import keeps only whole bars, 19201 / 1920 = 10, while the editor's recount below also
    // counts the started eleventh bar.
    EXPECT_EQ (p.baseMelody.bars, 10);
    p.updateMelodyBarCount();
    EXPECT_EQ (p.baseMelody.bars, 11);

    p.baseMelody.notes.clear();
    p.updateMelodyBarCount();
    // With no notes there are no bars at all, not a minimum of one.
    EXPECT_EQ (p.baseMelody.bars, 0);
}

TEST_F (BaseMelodyInput, BarListFollowsTheTimelineSections)
{
    MelvaneProcessor p;
    // A fresh processor has no timeline, so its bar list is empty.
    EXPECT_EQ (p.getBarList().barCount(), 0);   // no timeline yet

    juce::ValueTree project ("MelvaneProject");
    // The expected lengths show section A as two 3/4 bars of 1440 ticks and section B as three 4/4
    // bars of 1920 ticks, at 480 ticks a quarter.
    project.setProperty ("formEdit", "A|2|0|1|-1|0|0|3|4|0;B|3|0|1|-1|0|0|0|0|0", nullptr);
    project.setProperty ("formEditActive", true, nullptr);
    p.restoreFromProjectXml (project);

    const auto bars = p.getBarList();
    ASSERT_EQ (bars.barCount(), 5);
    EXPECT_EQ (bars.lengths, (std::vector<int32_t> { 1440, 1440, 1920, 1920, 1920 }));
    // The last bar starts where the four bars before it end: 2 × 1440 + 2 × 1920 = 6720.
    EXPECT_EQ (bars.starts.back(), 2 * 1440 + 2 * 1920);
}
