/*
 * Tests the recipes list that each MelvaneProcessor reads from a shared recipes file when it is
 * built and writes back on every save, rename or delete. The Recipes fixture deletes that file
 * around each test, and writeFile builds a document by hand so the reader meets versions, layouts
 * and values a processor would not write itself. Most tests build a second processor after the
 * changes and compare its list with the first one's, which shows what reached the disk. Concurrent
 * writers are covered by the test binary starting copies of itself that run only
 * RecipesSaver.SavesItsShare, and damaged or unwritable files are covered by checking the notices
 * the processor hands out.
 */
#include "core/MelvaneProcessor.h"
#include "engine/Styles.h"
#include "language/Translation.h"
#include "platform/MillisecondClock.h"
#include "tests/TestEnvironment.h"
#include "tests/core/SmallDisk.h"
#include "tests/sampler/EngineTestRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace
{
    /** Processors reading and writing the isolated recipes file, emptied first. */
    struct Recipes : ::testing::Test
    {
        // Deleting the file both before and after means a processor built in a test never reads a
        // list left by another test.
        void SetUp() override { recipesFile().deleteFile(); }
        void TearDown() override { recipesFile().deleteFile(); }

        // Keeps list order, so a plain vector comparison checks order as well as content.
        static std::vector<juce::String> names (const MelvaneProcessor& p)
        {
            std::vector<juce::String> result;
            for (const auto& r : p.recipes)
                result.push_back (r.name);
            return result;
        }

        /** A recipes document with one recipe of the given version and tracks. */
        static void writeFile (const juce::String& recipeAttributes, const juce::String& tracks)
        {
            // The settings folder may not exist yet on a fresh run, and replaceWithText fails
            // without it.
            recipesFile().getParentDirectory().createDirectory();
            // After the given recipe come one with an empty name and one with an empty form; the
            // reader drops both, which ApplyFindsPresetsByNameThenBankMapThenNumber checks by
            // expecting a single recipe.
            ASSERT_TRUE (recipesFile().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MelvaneRecipes><Recipes>"
                                                       "<Recipe " + recipeAttributes + "><Tracks " + tracks + "/></Recipe>"
                                                       "<Recipe name=\"\" form=\"A|8|0|1|-1|0|0|0|0|0\"/>"
                                                       "<Recipe name=\"sin forma\" form=\"\"/>"
                                                       "</Recipes></MelvaneRecipes>"));
        }
    };
}

TEST_F (Recipes, NamesAreTrimmedReplacedByExactNameAndBlanksRefused)
{
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    int hookCalls = 0;
    p.recipesChangedHook = [&] { ++hookCalls; };

    // style is read at each save, so the replacing save below carries 7 into the first slot.
    p.style = 3;
    p.saveCurrentAsRecipe ("  Mía  ");
    p.saveCurrentAsRecipe ("Otra");
    p.style = 7;
    p.saveCurrentAsRecipe ("Mía");     // replaces the first in its place
    p.saveCurrentAsRecipe ("mía");     // case counts: a new recipe
    p.saveCurrentAsRecipe (" \t ");    // blank: nothing
    p.saveCurrentAsRecipe ("");

    // "  Mía  " was stored trimmed as "Mía", so the later "Mía" matched it exactly and replaced it
    // in first place; the two blank saves added nothing.
    EXPECT_EQ (names (p), (std::vector<juce::String> { "Mía", "Otra", "mía" }));
    EXPECT_EQ (p.recipes[0].style, 7);
    // Four calls, one for each save that changed the list; the two blank saves do not fire the
    // hook.
    EXPECT_EQ (hookCalls, 4);
    // Indexes outside 0 to size minus 1 give nullptr; with three recipes, 3 is one past the end.
    EXPECT_EQ (p.getRecipe (3), nullptr);
    EXPECT_EQ (p.getRecipe (-1), nullptr);
    ASSERT_NE (p.getRecipe (1), nullptr);
    EXPECT_EQ (p.getRecipe (1)->name, "Otra");

    // Another processor reads the same list back.
    MelvaneProcessor q (MultiSampler::StartupBank::none);
    // q reads only the file, so equal names show that p's list was written.
    EXPECT_EQ (names (q), names (p));
    EXPECT_EQ (q.recipes[0].style, 7);
    EXPECT_EQ (q.recipes[0].fixedInstrumentCount, 0); // not stored
}

TEST_F (Recipes, RenameAndDelete)
{
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    p.saveCurrentAsRecipe ("A");
    p.saveCurrentAsRecipe ("B");
    // The hook is set after the two saves, so only the rename and delete below are counted.
    int hookCalls = 0;
    p.recipesChangedHook = [&] { ++hookCalls; };

    EXPECT_TRUE (p.renameRecipe (1, "  A "));   // a duplicate name is allowed
    EXPECT_EQ (names (p), (std::vector<juce::String> { "A", "A" }));
    // A blank name is refused for a rename as for a save, and index 2 is past the end of a
    // two-recipe list.
    EXPECT_FALSE (p.renameRecipe (0, "   "));
    EXPECT_FALSE (p.renameRecipe (2, "C"));
    EXPECT_FALSE (p.deleteRecipe (2));
    EXPECT_FALSE (p.deleteRecipe (-1));
    EXPECT_TRUE (p.deleteRecipe (0));
    EXPECT_EQ (names (p), (std::vector<juce::String> { "A" }));
    // Two calls, for the rename and the delete that succeeded; the three refused calls leave the
    // hook alone.
    EXPECT_EQ (hookCalls, 2);

    // "B" was renamed away and stays away through later saves.
    p.saveCurrentAsRecipe ("C");
    MelvaneProcessor q (MultiSampler::StartupBank::none);
    // Saving C writes p's list, A then C, so the file does not bring B back.
    EXPECT_EQ (names (q), (std::vector<juce::String> { "A", "C" }));
}

TEST_F (Recipes, TwoInstancesSavingInTurnKeepBothRecipes)
{
    MelvaneProcessor first (MultiSampler::StartupBank::none);
    MelvaneProcessor second (MultiSampler::StartupBank::none);
    first.saveCurrentAsRecipe ("Uno");
    second.saveCurrentAsRecipe ("Dos");
    first.saveCurrentAsRecipe ("Tres");

    // The writer's own list first, then what the other instance added.
    MelvaneProcessor third (MultiSampler::StartupBank::none);
    // The expected order shows how a save merges: first's second save writes its own Uno and Tres,
    // then Dos, which second had put in the file meanwhile.
    EXPECT_EQ (names (third), (std::vector<juce::String> { "Uno", "Tres", "Dos" }));
    // first also took Dos into its own list when it saved Tres.
    EXPECT_EQ (names (first), names (third));
}

TEST_F (Recipes, ApplyFindsPresetsByNameThenBankMapThenNumber)
{
    const auto folder = testing_support::freshFolder ("recipe-bank");
    // A bank of twelve presets, with a map beside it that names a preset for instrument 5.
    const auto bank = testing_support::sinePresets (12).writeTo (folder.getChildFile ("bank.sf2"));
    ASSERT_TRUE (folder.getChildFile ("mapa.json").replaceWithText (R"({"instrumentos": {"5": "P9"}})"));
    // Track keys are t, the part index and a field: p number, pn name, b layer number, bn layer
    // name, m mix, a articulation, g gain, as the checks below read them.
    writeFile ("name=\"Banco\" partesVersion=\"4\" style=\"6\" structure=\"2\" texture=\"1\" full=\"0\" autoInstr=\"0\" "
               "master=\"1.5\" reverb=\"0.25\" artic=\"0.5\" form=\"A|8|0|1|-1|0|0|0|0|0;B|4|2|2|-1|1|0|0|0|0\"",
               "t0p=\"3\" t0pn=\"P6\" t1p=\"5\" t1pn=\"\" t2p=\"4\" t2pn=\"Otro banco\" "
               "t3p=\"1\" t3b=\"2\" t3bn=\"P8\" t3m=\"0.5\" t3a=\"3\" t3g=\"0.75\"");

    MelvaneProcessor p (MultiSampler::StartupBank::none);
    ASSERT_TRUE (p.sampler.loadBank (bank));
    // One melody note is set so the test can show that applying a recipe leaves the melody alone.
    p.baseMelody.notes = { { 60, 0, 480, 90, 0 } };
    ASSERT_EQ (p.recipes.size(), 1u); // the nameless and formless recipes are dropped
    // Index 1 is past the single recipe: refused, and no undo step is recorded.
    EXPECT_FALSE (p.applyRecipe (1));
    EXPECT_TRUE (p.getUndoLabel().isEmpty());

    // A successful apply records one undo step under this label.
    ASSERT_TRUE (p.applyRecipe (0));
    EXPECT_EQ (p.getUndoLabel(), "cargar receta");
    EXPECT_EQ (p.sampler.getPartPreset (0), 6);  // by name
    // Track 1 stores number 5 and no name; the map's entry for 5 leads to the preset the test
    // expects at 9.
    EXPECT_EQ (p.sampler.getPartPreset (1), 9);  // no name: through the bank map
    EXPECT_EQ (p.sampler.getPartPreset (2), 4);  // a name the bank lacks: the number
    EXPECT_EQ (p.sampler.getPartLayerPreset (3), 8);
    EXPECT_FLOAT_EQ (p.sampler.getPartLayerMix (3), 0.5f);
    EXPECT_EQ (p.sampler.getPartArticulation (3), 3);
    EXPECT_FLOAT_EQ (p.sampler.getPartGain (3), 0.75f);
    EXPECT_FLOAT_EQ (p.sampler.getMasterGain(), 1.5f);
    EXPECT_FLOAT_EQ (p.sampler.getReverbMix(), 0.25f);
    EXPECT_FLOAT_EQ (p.sampler.getArticulationAmount(), 0.5f);
    EXPECT_EQ (p.style, 6);
    // The structure attribute 2 becomes formIndex, and the form attribute's two sections become
    // the structure.
    EXPECT_EQ (p.formIndex, 2);
    EXPECT_EQ (p.textureTarget, 1);
    EXPECT_FALSE (p.fullOrchestra);
    EXPECT_FALSE (p.autoInstruments);
    EXPECT_TRUE (p.structureApplied);
    ASSERT_EQ (p.structure.sections.size(), 2u);
    EXPECT_EQ (p.structure.sections[1].name, "B");
    EXPECT_EQ (p.baseMelody.notes.size(), 1u);   // notes are never part of a recipe

    // The style returns to 4, the value it held before the apply, since this test never set it.
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.style, 4);
}

TEST_F (Recipes, OlderFilesReachTheirPartsThroughTheOldLayoutAndValuesAreClamped)
{
    writeFile ("name=\"Vieja\" partesVersion=\"3\" style=\"99\" structure=\"-4\" texture=\"7\" master=\"9\" reverb=\"-1\" "
               "artic=\"0.01\" form=\"A|8|0|1|-1|0|0|0|0|0\"",
               "t8p=\"12\" t8b=\"3\" t8m=\"0.4\" t8a=\"9\" t8g=\"0.5\" t8pn=\"ignored\" t30p=\"7\"");
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    ASSERT_EQ (p.recipes.size(), 1u);
    const auto& r = p.recipes[0];
    EXPECT_EQ (r.style, numStyles - 1);
    EXPECT_EQ (r.formIndex, 0);
    EXPECT_EQ (r.texture, 2);
    EXPECT_FLOAT_EQ (r.masterGain, 2.0f);
    EXPECT_FLOAT_EQ (r.reverbMix, 0.0f);
    EXPECT_FLOAT_EQ (r.articulationAmount, 0.2f);

    // In the current layout old part 8 is part 24, so the fields of t8 are looked for there.
    const int moved = migratePartIndex (8, 0);
    ASSERT_EQ (moved, 24);
    EXPECT_EQ (r.presets[24], 12);
    EXPECT_EQ (r.layerPresets[24], 3);
    EXPECT_FLOAT_EQ (r.layerMixes[24], 0.4f);
    // Articulation 9 is held as 7, the highest value kept here.
    EXPECT_EQ (r.articulations[24], 7);
    EXPECT_FLOAT_EQ (r.gains[24], 0.5f);
    // A name stored in the older layout is not read: t8pn is dropped.
    EXPECT_TRUE (r.presetNames[24].isEmpty());
    // Parts no stored track reaches sound as usual rather than fall silent.
    for (int part : { 0, 8, 30, 35 })
    {
        // Gain 1 and layer -1 are the values for parts no track reaches; part 8 is checked because
        // its old index moved away from it.
        EXPECT_FLOAT_EQ (r.gains[(size_t) part], 1.0f) << part;
        EXPECT_EQ (r.layerPresets[(size_t) part], -1) << part;
    }
}

TEST_F (Recipes, SavedFileIsWellFormedAndReadsBackWhole)
{
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    p.sampler.setMasterGain (0.8f);
    p.sampler.setReverbMix (0.16f);
    p.formIndex = 3;
    // The name holds &, double quotes, < and >, so the file has to escape each of them to stay
    // well-formed.
    p.saveCurrentAsRecipe ("Ida & \"vuelta\" <1>");
    // The external xmllint checker exits with 0 only when the file parses as XML.
    EXPECT_EQ (std::system (("xmllint --noout " + recipesFile().getFullPathName().quoted()).toRawUTF8()), 0);
    const auto text = recipesFile().loadFileAsString();
    EXPECT_TRUE (text.contains ("partesVersion=\"4\""));
    // The expected text is the float 0.16 widened to double, so the writer stores the value
    // exactly as it is held, not rounded.
    EXPECT_TRUE (text.contains ("reverb=\"" + juce::var ((double) 0.16f).toString() + "\""));

    const auto back = readRecipesFile (recipesFile());
    ASSERT_EQ (back.size(), 1u);
    const auto& a = p.recipes[0];
    const auto& b = back[0];
    EXPECT_EQ (b.name, a.name);
    EXPECT_EQ (b.formIndex, 3);
    // A saved formIndex of 3 carries the sections of predefined form 3.
    EXPECT_EQ (b.form.sections.size(), predefinedForm (3).sections.size());
    EXPECT_EQ (b.masterGain, a.masterGain);
    EXPECT_EQ (b.reverbMix, a.reverbMix);
    EXPECT_EQ (b.presets, a.presets);
    EXPECT_EQ (b.gains, a.gains);
    EXPECT_EQ (b.layerPresets, a.layerPresets);
}

TEST_F (Recipes, SummaryLineInBothLanguages)
{
    Recipe r;
    r.style = 2;
    r.formIndex = 0;
    r.form = predefinedForm (0);
    r.form.sections.resize (4);
    r.fixedInstrumentCount = 3;
    const auto style = styleName (2);
    // A default Recipe reads texture auto, full orchestra and auto instruments; the section count
    // comes from form.sections, here resized to 4.
    EXPECT_EQ (r.summaryLine(), style + juce::String::fromUTF8 (" · Miniatura ABA' 32 · 4 secciones · textura auto · orquesta completa"
                                                                " · instrumentos auto · 3 instrumentos fijados"));
    r.form.sections.resize (1);
    r.texture = 2;
    r.fullOrchestra = false;
    r.autoInstruments = false;
    // 99 names no predefined form, so the English line is checked only at its start and end.
    r.formIndex = 99;
    {
        const testing_support::ScopedLanguage english (1);
        const auto line = r.summaryLine();
        EXPECT_TRUE (line.startsWith (juce::String (translate (style.toRawUTF8()))));
        EXPECT_TRUE (line.endsWith (juce::String::fromUTF8 (" · 1 section · tutti · genre ensemble · fixed instruments · 3 instruments fixed")))
            << line;
    }
}

TEST_F (Recipes, ADamagedFileIsKeptAsideNotOverwrittenAndTheUserIsTold)
{
    {
        MelvaneProcessor p (MultiSampler::StartupBank::none);
        // Twenty recipes make a file long enough that cutting its last 20 bytes leaves a document
        // the reader cannot parse.
        for (int i = 0; i < 20; ++i)
            p.saveCurrentAsRecipe ("Receta " + juce::String (i));
    }
    juce::MemoryBlock whole;
    ASSERT_TRUE (recipesFile().loadFileAsData (whole));
    const juce::MemoryBlock cut (whole.getData(), whole.getSize() - 20);
    ASSERT_TRUE (recipesFile().replaceWithData (cut.getData(), cut.getSize()));

    // 13 December 2026, 20:15:30 local time.
    platform::setCurrentTimeSource ([] { return juce::Time (2026, 11, 13, 20, 15, 30, 0, true).toMilliseconds(); });
    // The clock is fixed above because the name given to the damaged file is built from the local
    // time.
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    // The damaged file yields an empty list and a notice, but it is left untouched until something
    // is saved.
    EXPECT_TRUE (p.recipes.empty());
    EXPECT_EQ (p.takeRecipesNotice(), "El archivo de recetas no se puede leer; al guardar una receta se guardará aparte, sin borrarlo.");
    // This first save moves the damaged bytes aside under a time-stamped name and starts a new
    // file.
    p.saveCurrentAsRecipe ("Nueva");
    platform::setCurrentTimeSource ({});

    const auto aside = recipesFile().getSiblingFile ("recipes.melvanerec.ilegible-20261213-201530");
    juce::MemoryBlock kept;
    ASSERT_TRUE (aside.loadFileAsData (kept));
    EXPECT_EQ (kept, cut);
    EXPECT_EQ (p.takeRecipesNotice(), "El archivo de recetas no se podía leer: se ha guardado aparte como "
                                      "recipes.melvanerec.ilegible-20261213-201530 y se ha empezado uno nuevo.");
    MelvaneProcessor again (MultiSampler::StartupBank::none);
    EXPECT_EQ (names (again), (std::vector<juce::String> { "Nueva" }));
    // The new file reads cleanly, so a fresh processor has nothing to report.
    EXPECT_TRUE (again.takeRecipesNotice().isEmpty());

    // A second damaged file in the same second does not replace the first one kept.
    ASSERT_TRUE (recipesFile().replaceWithText ("<MelvaneRecipes><Recipes><Recipe name="));
    platform::setCurrentTimeSource ([] { return juce::Time (2026, 11, 13, 20, 15, 30, 0, true).toMilliseconds(); });
    // A second damaged file in the same second finds that name taken, so it gets -2 appended and
    // the first copy keeps its size.
    again.saveCurrentAsRecipe ("Otra");
    platform::setCurrentTimeSource ({});
    EXPECT_EQ (aside.getSize(), (juce::int64) cut.getSize());
    EXPECT_TRUE (recipesFile().getSiblingFile ("recipes.melvanerec.ilegible-20261213-201530-2").existsAsFile());
}

// One process of several saving recipes at once: started by the test below
// through this very program, with the shared settings folder and its share
// of names in the environment; skipped in an ordinary run.
TEST (RecipesSaver, SavesItsShare)
{
    const auto config = juce::SystemStats::getEnvironmentVariable ("QUILLMERE_RECIPES_CONFIG", {});
    const auto prefix = juce::SystemStats::getEnvironmentVariable ("QUILLMERE_RECIPES_PREFIX", {});
    const int count = juce::SystemStats::getEnvironmentVariable ("QUILLMERE_RECIPES_COUNT", "0").getIntValue();
    // Both variables must be set or the test skips, so an ordinary run of the suite saves nothing
    // here.
    if (config.isEmpty() || prefix.isEmpty())
        GTEST_SKIP() << "started only by the test of processes saving at once";
    // Pointing the settings home at the parent's folder makes this process use the very recipes
    // file the parent later reads.
    const testing_support::ScopedEnvironment shared ({ { "XDG_CONFIG_HOME", config.toStdString() } });
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    for (int i = 0; i < count; ++i)
        p.saveCurrentAsRecipe (prefix + juce::String (i));
}

TEST_F (Recipes, ProcessesSavingAtOnceKeepEveryRecipe)
{
    const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    // Two levels above the recipes file is the folder that, used as XDG_CONFIG_HOME in a child,
    // gives the child the same recipes file.
    const auto config = recipesFile().getParentDirectory().getParentDirectory();
    struct Case { int processes, each; };
    for (const auto& c : { Case { 2, 50 }, Case { 3, 50 } })
    {
        recipesFile().deleteFile();
        std::vector<std::unique_ptr<juce::ChildProcess>> savers;
        for (int n = 0; n < c.processes; ++n)
        {
            // The variables are set only for this pass of the loop; the child started inside it
            // inherits them.
            const testing_support::ScopedEnvironment env ({
                { "QUILLMERE_RECIPES_CONFIG", config.getFullPathName().toStdString() },
                { "QUILLMERE_RECIPES_PREFIX", ("P" + juce::String (n) + "-").toStdString() },
                { "QUILLMERE_RECIPES_COUNT", juce::String (c.each).toStdString() } });
            savers.push_back (std::make_unique<juce::ChildProcess>());
            // The test binary runs itself with a filter that selects only the saver test.
            ASSERT_TRUE (savers.back()->start (juce::StringArray { program.getFullPathName(), "--gtest_filter=RecipesSaver.SavesItsShare" },
                                               juce::ChildProcess::wantStdErr));
        }
        for (auto& saver : savers)
        {
            // A generous bound that tells a hang from a finish.
            ASSERT_TRUE (saver->waitForProcessToFinish (120000));
            EXPECT_EQ (saver->getExitCode(), 0u);
        }
        const auto saved = readRecipesFile (recipesFile());
        // Every recipe from every process must survive: 100 names with two processes, 150 with
        // three, each present once.
        EXPECT_EQ ((int) saved.size(), c.processes * c.each);
        std::set<juce::String> unique;
        for (const auto& r : saved)
            unique.insert (r.name);
        EXPECT_EQ ((int) unique.size(), c.processes * c.each);
    }
}

TEST_F (Recipes, ASaveThatCannotBeWrittenSaysSoAndTheListIsTheFile)
{
    const auto folder = recipesFile().getParentDirectory();
    // Reads the file afresh on each call, so it can be compared with the in-memory list after
    // every step.
    const auto onDisk = [] { std::vector<juce::String> n; for (const auto& r : readRecipesFile (recipesFile())) n.push_back (r.name); return n; };

    {
        SCOPED_TRACE ("read-only settings folder");
        // Mounts a 1 MB file system over the settings folder; the test skips if it cannot be
        // mounted.
        testing_support::SmallDisk disk (folder, "1m");
        if (! disk.mounted)
            GTEST_SKIP() << "cannot mount a small disk here";
        MelvaneProcessor p (MultiSampler::StartupBank::none);
        p.saveCurrentAsRecipe ("A");
        p.saveCurrentAsRecipe ("B");
        ASSERT_TRUE (p.takeRecipesNotice().isEmpty());
        // The folder becomes read-only only after two saves have succeeded, so the file holds A
        // and B.
        ASSERT_TRUE (disk.makeReadOnly());

        int hookCalls = 0;
        p.recipesChangedHook = [&] { ++hookCalls; };
        struct Step { const char* prefix; std::function<void()> run; };
        const Step steps[] = {
            { "No se ha guardado la receta: ", [&] { p.saveCurrentAsRecipe ("C"); } },
            { "No se ha cambiado el nombre de la receta: ", [&] { p.renameRecipe (0, "Z"); } },
            { "No se ha borrado la receta: ", [&] { p.deleteRecipe (1); } },
        };
        for (const auto& step : steps)
        {
            // Each refused change leaves the list equal to the file, A and B, and gives a notice
            // with its own prefix, the folder's path and the system's error text.
            step.run();
            EXPECT_EQ (names (p), onDisk());
            EXPECT_EQ (names (p), (std::vector<juce::String> { "A", "B" }));
            const auto notice = p.takeRecipesNotice();
            EXPECT_TRUE (notice.startsWith (juce::String::fromUTF8 (step.prefix))) << notice;
            EXPECT_TRUE (notice.contains (folder.getFullPathName())) << notice;
            EXPECT_TRUE (notice.contains ("Read-only file system")) << notice;
        }
        // Three calls: the hook fires once for each refused change as well.
        EXPECT_EQ (hookCalls, 3);
    }
    {
        SCOPED_TRACE ("full 64 KiB disk");
        // 64 KiB fills up within twenty saves, so some saves succeed with no notice and the rest
        // are refused for lack of space.
        testing_support::SmallDisk disk (folder, "64k");
        ASSERT_TRUE (disk.mounted);
        MelvaneProcessor p (MultiSampler::StartupBank::none);
        int saved = 0, refused = 0;
        for (int i = 0; i < 20; ++i)
        {
            p.saveCurrentAsRecipe ("Receta " + juce::String (i));
            EXPECT_EQ (names (p), onDisk()) << i;
            const auto notice = p.takeRecipesNotice();
            if (notice.isEmpty())
            {
                ++saved;
                continue;
            }
            ++refused;
            EXPECT_TRUE (notice.startsWith ("No se ha guardado la receta: no se puede escribir " + recipesFile().getFullPathName()))
                << notice;
            EXPECT_TRUE (notice.contains ("No space left on device")) << notice;
        }
        EXPECT_GT (saved, 0);
        EXPECT_GT (refused, 0);
        // Records both counts in the test report, as they depend on the file system's overhead.
        RecordProperty ("recipesSavedOn64KiB", saved);
        RecordProperty ("recipesRefusedOn64KiB", refused);
        MelvaneProcessor next (MultiSampler::StartupBank::none);
        EXPECT_EQ (names (next), names (p));
    }
}

TEST_F (Recipes, ARecipeThisVersionCannotReadStaysInTheFileAcrossSaves)
{
    {
        MelvaneProcessor p (MultiSampler::StartupBank::none);
        p.saveCurrentAsRecipe ("Buena");
    }
    // A newer version's recipe: valid XML, a form this reader cannot parse.
    const auto future = juce::String::fromUTF8 ("<Recipe name=\"De la versión nueva\" partesVersion=\"5\" form=\"@forma-v2@\" otra=\"1\">"
                                                "<Tracks t0p=\"3\"/><Futuro a=\"b\"/></Recipe>");
    const auto text = recipesFile().loadFileAsString();
    // Inserted just before the closing Recipes tag, so it comes after Buena.
    ASSERT_TRUE (recipesFile().replaceWithText (text.replace ("</Recipes>", future + "</Recipes>")));
    const auto original = juce::parseXML (future);
    ASSERT_NE (original, nullptr);

    MelvaneProcessor p (MultiSampler::StartupBank::none);
    EXPECT_EQ (names (p), (std::vector<juce::String> { "Buena" }));
    // The recipe this version cannot read is left out of the list but counted.
    EXPECT_EQ (p.getUnreadRecipeCount(), 1);

    const std::function<void()> saves[] = {
        [&] { p.saveCurrentAsRecipe ("Otra"); },
        [&] { p.renameRecipe (0, "Buena 2"); },
        [&] { p.deleteRecipe (1); },
    };
    for (const auto& save : saves)
    {
        save();
        const auto root = juce::parseXML (recipesFile());
        ASSERT_NE (root, nullptr);
        const juce::XmlElement* kept = nullptr;
        for (const auto* e : root->getChildByName ("Recipes")->getChildIterator())
            if (e->getStringAttribute ("name") == juce::String::fromUTF8 ("De la versión nueva"))
                kept = e;
        ASSERT_NE (kept, nullptr);
        // With false, attribute order counts too, so the unread recipe must be written back
        // exactly as it was, children included.
        EXPECT_TRUE (kept->isEquivalentTo (original.get(), false)) << kept->toString();
        EXPECT_EQ (p.getUnreadRecipeCount(), 1);
    }
    // The rename made Buena 2, and the delete of index 1 removed Otra.
    EXPECT_EQ (names (p), (std::vector<juce::String> { "Buena 2" }));
}
