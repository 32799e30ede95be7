// How chapters end, read back from the files of whole-book runs: every
// chapter's closing chord holds the tonic its report names in its lowest
// part, whatever the recipe, after a sad last scene and after a climax in the
// last scene; it is the triad the report's chords end on, sounds its root,
// third and fifth and nothing else, stands on its root until its
// last note ends, the third or fifth its ending adds moves in without
// parallel fifths or octaves against another part (one that let its last
// note go just before the bar line too), and the file's last key
// signature names its key; every
// file states one key signature per tick and plays no pitched part on the
// drum channel.

#include "book/MoodPresets.h"
#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "export/MidiExportFiles.h"
#include "platform/ShellFolders.h"
#include "tests/PandocBooks.h"
#include "tests/TestEnvironment.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/engine/PythonReference.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The pitch class of the tonic a chapter report names ("Tónica Fa sostenido."). */
    int32_t reportedTonic (const juce::String& report)
    {
        const auto name = report.fromFirstOccurrenceOf (utf8 ("Tónica "), false, false).upToFirstOccurrenceOf (".\n", false, false);
        const char* const names[] = { "Do", "Re bemol", "Re", "Mi bemol", "Mi", "Fa", "Fa sostenido", "Sol", "La bemol",
                                      "La", "Si bemol", "Si" };
        for (int32_t pc = 0; pc < 12; ++pc)
            if (name == names[pc])
                return pc;
        // Minor keys of five sharps or fewer rather than seven flats or sharps.
        if (name == "Do sostenido")
            return 1;
        if (name == "Sol sostenido")
            return 8;
        return -1;
    }

    /** The tonic pitch class of a mido key name ("Bbm", "C#", "F"). */
    int32_t keyTonic (const juce::String& key)
    {
        const int32_t letters[7] = { 9, 11, 0, 2, 4, 5, 7 }; // A..G
        if (key.isEmpty() || key[0] < 'A' || key[0] > 'G')
            return -1;
        int32_t pc = letters[key[0] - 'A'];
        for (int i = 1; i < key.length(); ++i)
            pc += key[i] == '#' ? 1 : key[i] == 'b' ? -1 : 0;
        return (pc + 12) % 12;
    }

    /** The last chord a chapter report names ("... : Mim - Fa - Rem"), as
        its root's pitch class and whether it is minor; -1 when none. */
    std::pair<int32_t, bool> reportedClosingChord (const juce::String& report)
    {
        const auto lines = juce::StringArray::fromLines (
            report.fromFirstOccurrenceOf ("Acordes de cada escena:\n", false, false).trim());
        if (lines.isEmpty())
            return { -1, false };
        const auto chord = lines[lines.size() - 1].fromLastOccurrenceOf (" - ", false, false)
                               .fromLastOccurrenceOf (": ", false, false).trim();
        const char* const letters[] = { "Do", "Re", "Mi", "Fa", "Sol", "La", "Si" };
        const int32_t naturals[] = { 0, 2, 4, 5, 7, 9, 11 };
        for (int i = 0; i < 7; ++i)
            if (chord.startsWith (letters[i]))
            {
                int32_t pc = naturals[i];
                auto rest = chord.substring ((int) std::strlen (letters[i]));
                for (; rest.startsWithChar ('#') || rest.startsWithChar ('b'); rest = rest.substring (1))
                    pc += rest[0] == '#' ? 1 : -1;
                return { (pc + 12) % 12, rest == "m" };
            }
        return { -1, false };
    }

    /** An analysis of a 4-paragraph chapter in two scenes. */
    juce::String twoScenes (const char* firstRecipe, double firstTension, const char* lastRecipe, double lastTension,
                            const char* lastMode)
    {
        return juce::String::formatted (
            "{\"escenas\": [{\"desde\": 1, \"hasta\": 2, \"receta\": \"%s\", \"tension\": %.2f},"
            " {\"desde\": 3, \"hasta\": 4, \"receta\": \"%s\", \"tension\": %.2f, \"modo\": \"%s\"}]}",
            firstRecipe, firstTension, lastRecipe, lastTension, lastMode);
    }

    /** Whether a chapter report's last scene is a suspense scene ("(Suspense): ")
        whose recipe holds a pedal. */
    bool endsInSuspense (const juce::String& report)
    {
        const auto lines = juce::StringArray::fromLines (report.fromFirstOccurrenceOf ("\n\n", false, false)
                                                             .upToFirstOccurrenceOf ("\n\n", false, false));
        return lines.size() > 0 && lines[lines.size() - 1].contains ("(Suspense)");
    }

    struct ReadLine
    {
        juce::String line;
        juce::StringArray fields;
    };

    /** Runs a reader in tests/data (python3-mido) over the collected chapter
        files and gives its lines, one a file in name order, each of
        fieldCount fields separated by spaces; a fatal failure otherwise
        (call it under ASSERT_NO_FATAL_FAILURE). */
    void readCollected (const char* script, const juce::StringArray& options, int fieldCount, const juce::File& collected,
                        const std::map<juce::String, int32_t>& tonicOf, std::vector<ReadLine>& out)
    {
        juce::StringArray command { testing_support::repositoryRoot().getChildFile ("tests/data").getChildFile (script).getFullPathName() };
        command.addArray (options);
        for (const auto& [name, tonic] : tonicOf)
            command.add (collected.getChildFile (name).getFullPathName());
        const auto read = testing_support::runPython (command);
        ASSERT_TRUE (read.has_value());
        const auto lines = juce::StringArray::fromLines (read->trim());
        ASSERT_EQ (lines.size(), (int) tonicOf.size());
        for (const auto& line : lines)
        {
            const auto fields = juce::StringArray::fromTokens (line, " ", "");
            ASSERT_EQ (fields.size(), fieldCount) << line;
            out.push_back ({ line, fields });
        }
    }
}

TEST (ChapterEndings, EveryChapterOfABookRunClosesOnTheReportedTonicInItsLowestPart)
{
    const auto documents = testing_support::freshFolder ("documentos-finales");
    const auto collected = testing_support::freshFolder ("finales");
    std::map<juce::String, int32_t> tonicOf; // file name -> tonic its report names
    std::map<juce::String, juce::String> reportOf;
    std::map<juce::String, int32_t> lastSceneBars;
    std::map<juce::String, std::pair<int32_t, bool>> closingChordOf; // file name -> last chord its report names
    platform::setShellFolderOverride (platform::ShellFolder::documents, documents);
    {
        MelvaneProcessor p (MultiSampler::StartupBank::none);
        auto* s = p.getBookSession();
        const auto epub = testing_support::pandocBooks().getChildFile ("tres.epub");
        juce::String error;
        ASSERT_TRUE (corvel::readEpub (epub, s->libroAbierto, error)) << error;
        s->libro = epub;
        const auto book = getOutputFolder().getChildFile ("Diario");
        const char* const folders[] = { "1. El faro", "2. El pescador", "3. La luz" };

        const auto runBook = [&] (const juce::String& label)
        {
            ASSERT_TRUE (s->startBookRun (false, true, error)) << error;
            int32_t chapter = 0;
            for (int step = 0; s->libroEnMarcha && step < 40; ++step)
            {
                const auto text = s->advanceBookRun();
                if (s->esperandoAnalisis)
                    testing_support::pumpMessagesFor (20);
                if (text.endsWith (utf8 ("música compuesta")))
                {
                    if (! p.currentForm.sections.empty())
                        lastSceneBars[label + "-" + juce::String (chapter + 1) + ".mid"] = p.currentForm.sections.back().bars;
                    tonicOf[label + "-" + juce::String (chapter + 1) + ".mid"] = reportedTonic (p.report);
                    reportOf[label + "-" + juce::String (chapter + 1) + ".mid"] = p.report;
                    closingChordOf[label + "-" + juce::String (chapter + 1) + ".mid"] = reportedClosingChord (p.report);
                }
                if (text.endsWith ("exportado"))
                {
                    const auto name = label + "-" + juce::String (chapter + 1) + ".mid";
                    ASSERT_TRUE (book.getChildFile (folders[chapter]).getChildFile ("musica.mid")
                                     .copyFileTo (collected.getChildFile (name)));
                    ++chapter;
                }
            }
            EXPECT_EQ (s->capitulosHechos, 3) << label;
        };

        runBook ("lexico");

        // A sad last scene; a climax lifted a tone in the last scene; both.
        ASSERT_TRUE (book.getChildFile ("1. El faro/analisis.json").replaceWithText (twoScenes ("amor", 0.3, "tristeza", 0.5, "menor")));
        ASSERT_TRUE (book.getChildFile ("2. El pescador/analisis.json").replaceWithText (twoScenes ("inspirador", 0.2, "heroe", 0.9, "mayor")));
        ASSERT_TRUE (book.getChildFile ("3. La luz/analisis.json").replaceWithText (twoScenes ("suspense", 0.3, "tristeza", 0.8, "menor")));
        runBook ("escenas");

        // A last scene of one short paragraph: one or two bars, so the
        // closing ritardando starts on its first beat.
        const juce::String shortLast ("{\"escenas\": [{\"desde\": 1, \"hasta\": 3, \"receta\": \"amor\", \"tension\": 0.4},"
                                      " {\"desde\": 4, \"hasta\": 4, \"receta\": \"tristeza\", \"tension\": 0.3, \"modo\": \"menor\"}]}");
        for (const auto* folder : folders)
            ASSERT_TRUE (book.getChildFile (folder).getChildFile ("analisis.json").replaceWithText (shortLast));
        runBook ("corta");
        // A suspense last scene read as minor keeps the recipe's Phrygian
        // scale and its pedal: after a calm scene, a tense one, and with a climax.
        ASSERT_TRUE (book.getChildFile ("1. El faro/analisis.json").replaceWithText (twoScenes ("amor", 0.3, "suspense", 0.5, "menor")));
        ASSERT_TRUE (book.getChildFile ("2. El pescador/analisis.json").replaceWithText (twoScenes ("villano", 0.7, "suspense", 0.6, "menor")));
        ASSERT_TRUE (book.getChildFile ("3. La luz/analisis.json").replaceWithText (twoScenes ("inspirador", 0.2, "suspense", 0.9, "menor")));
        runBook ("frigio");

        // Every recipe for every scene, on several tonics.
        for (size_t r = 0; r < corvel::moodPresets().size(); ++r)
        {
            s->receta = corvel::moodPresets()[r].key;
            s->tonica = (int32_t) (5 * r) % 12;
            runBook (juce::String ("receta-") + corvel::moodPresets()[r].key);
        }
    }
    platform::setShellFolderOverride (platform::ShellFolder::documents, {});

    ASSERT_EQ (tonicOf.size(), (size_t) 3 * (4 + corvel::moodPresets().size()));
    int shortLastScenes = 0;
    for (const auto& [name, bars] : lastSceneBars)
        shortLastScenes += bars <= 2 ? 1 : 0;
    EXPECT_GE (shortLastScenes, 1);
    for (int chapter = 1; chapter <= 3; ++chapter)
        EXPECT_TRUE (reportOf["frigio-" + juce::String (chapter) + ".mid"].contains ("(Suspense): ")
                     && reportOf["frigio-" + juce::String (chapter) + ".mid"].contains ("Frigio"))
            << reportOf["frigio-" + juce::String (chapter) + ".mid"];

    // A sad chapter in F minor: its chords are the triads of F natural minor
    // spelled in that key (D flat, never C sharp; G diminished, never G
    // minor), in the key names' solfege.
    const auto& sad = reportOf["receta-tristeza-1.mid"];
    EXPECT_TRUE (sad.contains (utf8 ("Tónica Fa."))) << sad;
    const juce::StringArray fMinorTriads { "Fam", "Soldim", "Lab", "Sibm", "Dom", "Reb", "Mib" };
    const auto chordLines = juce::StringArray::fromLines (sad.fromFirstOccurrenceOf ("Acordes de cada escena:\n", false, false).trim());
    ASSERT_EQ (chordLines.size(), 2) << sad;
    for (const auto& line : chordLines)
    {
        EXPECT_TRUE (line.contains ("c, Fa): ")) << line;
        for (const auto& chord : juce::StringArray::fromTokens (line.fromFirstOccurrenceOf ("): ", false, false), "-", ""))
            EXPECT_TRUE (fMinorTriads.contains (chord.trim())) << chord << " in " << line;
    }

    std::vector<ReadLine> chords;
    ASSERT_NO_FATAL_FAILURE (readCollected ("final_chord.py", { "--tones", "--added" }, 11, collected, tonicOf, chords));
    int loneTones = 0;
    for (const auto& [line, fields] : chords)
    {
        // The third or fifth the ending adds moves into the chord without
        // parallel fifths or octaves against any other part. After a
        // suspense scene (its pedal lands every pad on the tonic) a lone
        // third or fifth is the added one; elsewhere the pads may sound one
        // by their own voice leading.
        loneTones += fields[9].getIntValue();
        if (endsInSuspense (reportOf[fields[0]]))
            EXPECT_EQ (fields[10].getIntValue(), 0) << line << ": parallels formed by the closing chord's added tone";
        EXPECT_GE (tonicOf[fields[0]], 0) << line;
        EXPECT_EQ (fields[2].getIntValue(), tonicOf[fields[0]]) << line << " (tonic " << tonicOf[fields[0]] << ")";
        EXPECT_EQ (fields[3].getIntValue(), 1) << line; // one key signature per tick
        // The last signature names the closing chord's tonic (a recipe of
        // chromatic chords may close on a major triad under a minor signature).
        EXPECT_EQ (keyTonic (fields[1]), keyTonic (fields[4])) << line << ": the last key signature is the closing chord's key";
        EXPECT_EQ (fields[5].getIntValue(), 0) << line << ": notes off the tonic triad in the closing chord";
        EXPECT_EQ (fields[6].getIntValue(), 0) << line << ": moments of the closing chord not standing on its root";
        EXPECT_EQ (fields[7].getIntValue(), 0) << line << ": pitched notes on the drum channel";
        // The closing chord is the triad the report names, its third and
        // fifth sounding over the root (a pedal ending once held only octaves).
        const auto [root, minor] = closingChordOf[fields[0]];
        EXPECT_EQ (keyTonic (fields[4]), root) << line << ": the report's last chord has root " << root;
        EXPECT_EQ (fields[4].endsWith ("m"), minor) << line << ": the report's last chord is " << (minor ? "minor" : "major");
        EXPECT_EQ (fields[8].getIntValue(), 0) << line << ": tones of the closing triad that never sound";
    }
    std::printf ("[chapter endings] %d chapters, %d closing tones sounded by one part alone\n", (int) chords.size(), loneTones);
    EXPECT_GE (loneTones, 3);
}

namespace
{
    /** The 100,000-word novel of the book benchmark, made by pandoc once per
        test program. */
    juce::File novelEpub()
    {
        static const juce::File epub = []
        {
            const auto made = testing_support::freshFolder ("novela-30").getChildFile ("novela.epub");
            juce::ChildProcess make;
            const bool ok = make.start (juce::StringArray { "/bin/bash",
                                                            testing_support::repositoryRoot().getChildFile ("bench/make_novel_epub.sh").getFullPathName(),
                                                            made.getFullPathName() })
                            && make.waitForProcessToFinish (120000) && make.getExitCode() == 0;
            EXPECT_TRUE (ok) << make.readAllProcessOutput();
            return made;
        }();
        return epub;
    }

    /** What a whole-book run of the novel composed, by the name its chapter's
        file is collected under ("7.mid"). */
    struct NovelRun
    {
        std::map<juce::String, int32_t> tonicOf;                         ///< the tonic the report names
        std::map<juce::String, std::pair<int32_t, bool>> closingChordOf; ///< the report's last chord
        std::map<juce::String, juce::String> reportOf;
        int32_t chapters = 0, done = 0;
    };

    /** Runs the whole novel on the lexicon route, as a user without a key
        does, with one recipe for every scene and one tonic (-1: the
        composer's), in fresh documents; each chapter's exported file is
        copied into collected. A fatal failure when it cannot run. */
    void runNovel (const char* recipe, int32_t tonic, const juce::File& collected, NovelRun& run)
    {
        const auto documents = testing_support::freshFolder ("documentos-novela");
        platform::setShellFolderOverride (platform::ShellFolder::documents, documents);
        struct Restore
        {
            ~Restore() { platform::setShellFolderOverride (platform::ShellFolder::documents, {}); }
        } restore;
        MelvaneProcessor p (MultiSampler::StartupBank::none);
        auto* s = p.getBookSession();
        juce::String error;
        ASSERT_TRUE (corvel::readEpub (novelEpub(), s->libroAbierto, error)) << error;
        s->libro = novelEpub();
        run.chapters = (int32_t) s->libroAbierto.capitulos.size();
        s->receta = recipe;
        s->tonica = tonic;
        ASSERT_TRUE (s->startBookRun (false, true, error)) << error;
        int32_t chapter = 0;
        juce::String report;
        for (int step = 0; s->libroEnMarcha && step < 40 * run.chapters; ++step)
        {
            const auto text = s->advanceBookRun();
            if (s->esperandoAnalisis)
                testing_support::pumpMessagesFor (20);
            if (text.endsWith (utf8 ("música compuesta")))
                report = p.report;
            if (text.endsWith ("exportado"))
            {
                const auto name = juce::String (chapter + 1) + ".mid";
                juce::File written;
                for (const auto& folder : getOutputFolder().findChildFiles (juce::File::findDirectories, true,
                                                                            juce::String (chapter + 1) + ". *"))
                    if (folder.getChildFile ("musica.mid").existsAsFile())
                        written = folder.getChildFile ("musica.mid");
                ASSERT_TRUE (written.copyFileTo (collected.getChildFile (name))) << name;
                run.closingChordOf[name] = reportedClosingChord (report);
                run.tonicOf[name] = reportedTonic (report);
                run.reportOf[name] = report;
                ++chapter;
            }
        }
        run.done = s->capitulosHechos;
    }
}

TEST (ChapterEndings, EveryChapterOfAThirtyChapterNovelClosesOnTheTriadItsReportNames)
{
    // The novel run whole with every scene "suspense": each chapter ends on
    // the recipe's pedal (Phrygian where the lexicon reads the scene as
    // minor), which closed on bare octaves, after scenes of its own lengths
    // and tempi.
    const auto collected = testing_support::freshFolder ("finales-novela");
    NovelRun run;
    ASSERT_NO_FATAL_FAILURE (runNovel ("suspense", -1, collected, run));
    ASSERT_EQ (run.chapters, 30);
    EXPECT_EQ (run.done, run.chapters);
    auto& tonicOf = run.tonicOf;
    auto& closingChordOf = run.closingChordOf;
    int suspenseEndings = 0, phrygianEndings = 0;
    for (const auto& [name, report] : run.reportOf)
    {
        // The last scene's line of the report names its scale.
        const auto lines = juce::StringArray::fromLines (report.fromFirstOccurrenceOf ("\n\n", false, false)
                                                             .upToFirstOccurrenceOf ("\n\n", false, false));
        const auto last = lines.size() > 0 ? lines[lines.size() - 1] : juce::String();
        suspenseEndings += endsInSuspense (report) ? 1 : 0;
        phrygianEndings += last.contains ("(Suspense)") && last.contains ("Frigio") ? 1 : 0;
    }
    std::printf ("[novel endings] %d chapters, %d ending in a suspense scene, %d of them Phrygian\n",
                 (int) tonicOf.size(), suspenseEndings, phrygianEndings);
    EXPECT_EQ (suspenseEndings, 30);
    EXPECT_GE (phrygianEndings, 1);

    std::vector<ReadLine> chords;
    ASSERT_NO_FATAL_FAILURE (readCollected ("final_chord.py", { "--tones", "--added" }, 11, collected, tonicOf, chords));
    int loneTones = 0;
    for (const auto& [line, fields] : chords)
    {
        // Every pad of the pedal ends on the tonic: the ending adds the
        // third and fifth, each moving in without parallel fifths or octaves.
        loneTones += fields[9].getIntValue();
        EXPECT_EQ (fields[10].getIntValue(), 0) << line << ": parallels formed by the closing chord's added tone";
        const auto [root, minor] = closingChordOf[fields[0]];
        EXPECT_EQ (fields[2].getIntValue(), tonicOf[fields[0]]) << line;
        EXPECT_EQ (keyTonic (fields[4]), root) << line << ": the report's last chord has root " << root;
        EXPECT_EQ (fields[4].endsWith ("m"), minor) << line << ": the report's last chord is " << (minor ? "minor" : "major");
        EXPECT_EQ (fields[5].getIntValue(), 0) << line << ": notes off the closing triad";
        EXPECT_EQ (fields[6].getIntValue(), 0) << line << ": moments of the closing chord not standing on its root";
        EXPECT_EQ (fields[8].getIntValue(), 0) << line << ": tones of the closing triad that never sound";
    }
    std::printf ("[novel endings] %d closing tones added\n", loneTones);
    EXPECT_GE (loneTones, 30);

    // Every drum of every chapter on the drum channel, a track each, and one
    // tempo per tick: the one that sounds there.
    std::vector<ReadLine> drums;
    ASSERT_NO_FATAL_FAILURE (readCollected ("drum_channels.py", {}, 6, collected, tonicOf, drums));
    int withSeveralDrums = 0;
    for (const auto& [row, fields] : drums)
    {
        withSeveralDrums += fields[1].getIntValue() >= 2 ? 1 : 0;
        EXPECT_EQ (fields[3].getIntValue(), 0) << row << ": drum notes off the drum channel";
        EXPECT_EQ (fields[4].getIntValue(), 0) << row << ": pitched notes on the drum channel";
        EXPECT_EQ (fields[5].getIntValue(), 1) << row << ": tempos at one tick";
    }
    EXPECT_GE (withSeveralDrums, 1);
}

TEST (ChapterEndings, TheToneAnEpicEndingAddsMovesInWithoutParallelsAgainstAShortBassNote)
{
    // The novel with every scene "epico", the clock fixed as one user's run
    // had it, on three tonics. Its bass repeats short notes up to the last
    // bar, so tuba and contrabassoon let go of the chord before the closing
    // one just before the bar line: they still move into the closing chord,
    // and the fifth the ending adds (by trombones or organ) must not move
    // with them in parallel fifths or octaves.
    const generation_kit::ClockAt clock (4242);
    for (const int32_t tonic : { 0, 3, 7 })
    {
        const auto collected = testing_support::freshFolder ("finales-epicos");
        NovelRun run;
        ASSERT_NO_FATAL_FAILURE (runNovel ("epico", tonic, collected, run));
        ASSERT_EQ (run.chapters, 30);
        EXPECT_EQ (run.done, run.chapters);
        std::vector<ReadLine> chords;
        ASSERT_NO_FATAL_FAILURE (readCollected ("final_chord.py", { "--tones", "--added" }, 11, collected, run.tonicOf, chords));
        int withParallels = 0, loneTones = 0;
        for (const auto& [line, fields] : chords)
        {
            loneTones += fields[9].getIntValue();
            withParallels += fields[10].getIntValue() > 0 ? 1 : 0;
            EXPECT_EQ (fields[10].getIntValue(), 0) << line << ": parallels formed by the closing chord's added tone";
            // Root lowest, third and fifth sounding, nothing else.
            EXPECT_EQ (fields[2].getIntValue(), tonic) << line;
            EXPECT_EQ (keyTonic (fields[4]), tonic) << line;
            EXPECT_EQ (fields[5].getIntValue(), 0) << line << ": notes off the closing triad";
            EXPECT_EQ (fields[6].getIntValue(), 0) << line << ": moments of the closing chord not standing on its root";
            EXPECT_EQ (fields[8].getIntValue(), 0) << line << ": tones of the closing triad that never sound";
        }
        std::printf ("[epic endings] tonic %d: %d of %d chapters with the added tone in parallel, %d closing tones sounded alone\n",
                     tonic, withParallels, (int) chords.size(), loneTones);
        // The case arises: endings that add a tone of their own.
        EXPECT_GE (loneTones, 10) << "tonic " << tonic;
    }
}
