// The recipes page: saving under a trimmed name replaces the recipe of that
// name, the selection follows the name through every rebuild, the reserved
// name is refused, a recipe's description reads its sections, and a save
// that fails or waits for another instance says so.

#include "editor/RecipesView.h"
#include "platform/FileLock.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/core/SmallDisk.h"
#include "tests/editor/EditorTestKit.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using editor_kit::click;

namespace
{
    struct RecipesPage : generation_kit::GeneratingProcessor
    {
        std::unique_ptr<MelvaneEditor> editor;
        MelvaneEditor::RecipesView* view = nullptr;
        int applied = 0;

        // Each test starts from a processor that has loaded an empty recipes state, with a window
        // open on its recipes page; every case below relies on that empty start.
        void SetUp() override
        {
            GeneratingProcessor::SetUp();
            // Any recipes file left by an earlier test is removed before p.loadRecipes, so the
            // list starts with no items.
            recipesFile().deleteFile();
            p.loadRecipes();
            // createEditor hands back a base-class pointer; the dynamic_cast gives null if it is
            // not a MelvaneEditor, and the ASSERT_NE stops the test there.
            editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
            ASSERT_NE (editor, nullptr);
            // The combined tab is shown before the view is taken, as a user would open the page.
            editor->showCombinedTab (6);
            view = &editor->getRecipesView();
            // Counts every applied recipe. A load is expected to fire it once, and clicks made
            // without a selection are expected not to fire it.
            view->onRecipeApplied = [this] { ++applied; };
        }

        void TearDown() override
        {
            // The window goes first because view points into it. The file is then removed so the
            // next test does not inherit these recipes.
            editor.reset();
            recipesFile().deleteFile();
        }

        void saveAs (const juce::String& name)
        {
            // The text is set without a notification, so only the click acts on it. Trimming and
            // refusing names are left to the view.
            view->nameEditor.setText (name, juce::dontSendNotification);
            click (view->saveButton);
        }

        // Most outcomes, such as errors, waits and confirmations, are read from this label.
        juce::String description() const { return view->description.getText(); }
    };
}

TEST (RecipeDescription, ReadsEachSectionsBarsMetreTempoAndDynamicOrAuto)
{
    // The expected strings below are the Spanish ones; the ScopedLanguage with 1 further down
    // switches to the English ones for the rest of the scope.
    const testing_support::ScopedLanguage spanish (0);
    Recipe recipe;
    recipe.form.sections.push_back ({});
    recipe.form.sections[0].name = "Tema";
    recipe.form.sections[0].bars = 8;
    recipe.form.sections[0].timeNumerator = 3;
    recipe.form.sections[0].timeDenominator = 4;
    recipe.form.sections[0].tempo = 90;
    // Energy 4 is expected to read as "mf" in the first section line.
    recipe.form.sections[0].energy = 4;
    // The second section sets only its name and bars, so its metre, tempo and dynamic take their
    // defaults. Those defaults are expected to read as automatic.
    recipe.form.sections.push_back ({});
    recipe.form.sections[1].name = "Coda";
    recipe.form.sections[1].bars = 4;
    // Here 0.245f is 24.5 percent; the expected line shows 25%, so the half rounds up.
    recipe.reverbMix = 0.245f;
    recipe.masterGain = 1.0f;

    const auto text = MelvaneEditor::RecipesView::describeRecipe (recipe);
    // The description opens with the recipe's own summary line, a blank line, then the section
    // heading.
    EXPECT_TRUE (text.startsWith (recipe.summaryLine() + "\n\nSecciones:\n")) << text;
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("\n  1. Tema · 8 c · 3/4 · 90 bpm · mf\n"))) << text;
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("\n  2. Coda · 4 c · auto · tempo automático · dinámica automática\n"))) << text;
    EXPECT_TRUE (text.endsWith (juce::String::fromUTF8 ("\nMezcla: reverberación 25% · volumen 100%"))) << text;

    const testing_support::ScopedLanguage english (1);
    // Only the mix line is checked in English; the section words are not.
    EXPECT_TRUE (MelvaneEditor::RecipesView::describeRecipe (recipe).endsWith (juce::String::fromUTF8 ("\nMix: reverb 25% · volume 100%")));
}

TEST_F (RecipesPage, WithoutRecipesTheListAndTheDescriptionSaySo)
{
    EXPECT_EQ (view->recipeList.getNumItems(), 0);
    EXPECT_EQ (view->recipeList.getTextWhenNoChoicesAvailable(), "Ninguna receta guardada");
    // With no recipes at all, the description invites the user to make one.
    EXPECT_EQ (description(), juce::String::fromUTF8 ("Todavía no hay ninguna receta. Pon la obra como te guste y guárdala."));
    // Actions without a selection do nothing.
    click (view->loadButton);
    click (view->renameButton);
    click (view->deleteButton);
    EXPECT_EQ (applied, 0);
    // Nothing was saved or applied by the clicks.
    EXPECT_EQ (p.getRecipe (0), nullptr);
}

TEST_F (RecipesPage, ATrimmedSaveReplacesTheSameNamedRecipeAndTheSelectionStaysByName)
{
    // Two saves give recipes at index 0 and 1. The list ids are index plus one, which
    // setSelectedId (2) and selected == 1 confirm below.
    saveAs ("swing");
    saveAs ("otra");
    ASSERT_NE (p.getRecipe (1), nullptr);
    EXPECT_EQ (view->recipeList.getNumItems(), 2);
    // Nothing was selected: the name editor is emptied after each save.
    EXPECT_EQ (view->nameEditor.getText(), "");
    EXPECT_EQ (description(), juce::String::fromUTF8 ("Elige una receta de la lista para ver qué lleva dentro."));

    // sendNotificationSync runs the view's selection handler before the next line. It fills the
    // name editor and the description.
    view->recipeList.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (view->selected, 1);
    EXPECT_EQ (view->nameEditor.getText(), "otra");
    EXPECT_TRUE (description().startsWith (p.getRecipe (1)->summaryLine()));

    // The processor's reverb is changed so the replacement is visible in the stored recipe.
    p.sampler.setReverbMix (0.5f);
    // The padded name trims to "swing", the name of recipe 0. It is replaced in place: the count
    // stays 2, with no index 2, and the selection stays on "otra" at index 1.
    saveAs ("  swing  ");
    ASSERT_EQ (view->recipeList.getNumItems(), 2);
    EXPECT_EQ (p.getRecipe (0)->name, "swing");
    EXPECT_FLOAT_EQ (p.getRecipe (0)->reverbMix, 0.5f);
    EXPECT_EQ (p.getRecipe (2), nullptr);
    EXPECT_EQ (view->selected, 1);
    EXPECT_EQ (view->recipeList.getText(), "otra");
    EXPECT_EQ (view->nameEditor.getText(), "otra");

    // A rename keeps the renamed recipe selected under its new name; an
    // unchanged or blank name does nothing.
    view->nameEditor.setText ("  ballad ", juce::dontSendNotification);
    click (view->renameButton);
    EXPECT_EQ (p.getRecipe (1)->name, "ballad");
    EXPECT_EQ (view->recipeList.getText(), "ballad");
    // A name of only spaces trims to nothing, so the rename is ignored.
    view->nameEditor.setText ("   ", juce::dontSendNotification);
    click (view->renameButton);
    EXPECT_EQ (p.getRecipe (1)->name, "ballad");

    // Another instance's change of the list rebuilds it, selection kept.
    p.saveCurrentAsRecipe ("tercera");
    EXPECT_EQ (view->recipeList.getNumItems(), 3);
    EXPECT_EQ (view->recipeList.getText(), "ballad");
}

TEST_F (RecipesPage, TheReservedNameIsRefusedInTheInterfaceLanguage)
{
    // The name editor's own placeholder text counts as no name, just like blanks.
    saveAs ("Nombre de la receta");
    EXPECT_EQ (description(), "Escribe un nombre arriba antes de guardar");
    saveAs ("   ");
    EXPECT_EQ (description(), "Escribe un nombre arriba antes de guardar");
    EXPECT_EQ (p.getRecipe (0), nullptr);

    const testing_support::ScopedLanguage english (1);
    // In English the English placeholder is refused, so the refusal follows the interface
    // language.
    saveAs ("Recipe name");
    EXPECT_EQ (description(), "Type a name above before saving");
    EXPECT_EQ (p.getRecipe (0), nullptr);
}

TEST_F (RecipesPage, LoadIsAnUndoableChangeAndDeleteClearsTheSelection)
{
    // Style 7 is saved, then changed to 2. The load must bring back 7, and the undo 2.
    p.style = 7;
    saveAs ("swing");
    p.style = 2;
    view->recipeList.setSelectedId (1, juce::sendNotificationSync);
    click (view->loadButton);
    EXPECT_EQ (p.style, 7);
    EXPECT_EQ (applied, 1);
    // The load is recorded as one undo step under this label.
    EXPECT_EQ (p.getUndoLabel(), "cargar receta");
    EXPECT_EQ (description(), juce::String::fromUTF8 ("Cargada: swing. Pulsa Generar para oírla."));
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.style, 2);

    // The selection is still "swing" at index 0. Deleting it leaves no selection, index -1, and an
    // empty name editor.
    click (view->deleteButton);
    EXPECT_EQ (p.getRecipe (0), nullptr);
    EXPECT_EQ (view->selected, -1);
    EXPECT_EQ (view->nameEditor.getText(), "");
    EXPECT_EQ (description(), "Borrada: swing");
    EXPECT_EQ (view->recipeList.getNumItems(), 0);
}

TEST_F (RecipesPage, ASaveThatCannotBeWrittenIsToldAndTheListIsTheFile)
{
    // A small disk is mounted at the recipes folder so that it can later be made read-only. The
    // test is skipped where mounting is not possible.
    testing_support::SmallDisk disk (recipesFile().getParentDirectory(), "1m");
    if (! disk.mounted)
        GTEST_SKIP() << "cannot mount a small disk here";
    saveAs ("swing");
    // The first save succeeds, so the file holds exactly one recipe before the disk turns
    // read-only.
    ASSERT_TRUE (disk.makeReadOnly());

    saveAs ("otra");
    EXPECT_EQ (view->recipeList.getNumItems(), 1);
    // The failed save does not appear in the list: the list's count equals the file's.
    EXPECT_EQ (view->recipeList.getNumItems(), (int) readRecipesFile (recipesFile()).size());
    EXPECT_TRUE (description().startsWith ("No se ha guardado la receta: no se puede escribir " + recipesFile().getFullPathName()))
        << description();
    // The message carries the system's own reason after the path.
    EXPECT_TRUE (description().contains ("Read-only file system")) << description();

    view->recipeList.setSelectedId (1, juce::sendNotificationSync);
    // Deleting fails the same way and leaves the list as it was.
    click (view->deleteButton);
    EXPECT_EQ (view->recipeList.getNumItems(), 1);
    EXPECT_TRUE (description().startsWith ("No se ha borrado la receta: ")) << description();
}

TEST_F (RecipesPage, TheRecipesThisVersionCannotReadAreCounted)
{
    recipesFile().getParentDirectory().createDirectory();
    // Two recipes whose form this version cannot read.
    ASSERT_TRUE (recipesFile().replaceWithText ("<MelvaneRecipes><Recipes>"
                                                "<Recipe name=\"nueva\" form=\"@v2@\"/><Recipe name=\"otra nueva\" form=\"@v2@\"/>"
                                                "</Recipes></MelvaneRecipes>"));
    p.loadRecipes();
    // The page was built before the file was written, so it is rebuilt by hand.
    view->refreshList();
    EXPECT_EQ (view->recipeList.getNumItems(), 0);
    EXPECT_TRUE (description().endsWith (juce::String::fromUTF8 (
        "\n\n2 recetas del archivo no se pueden leer con esta versión y se conservan en él sin cambios.")))
        << description();

    saveAs ("swing");
    // Rewriting the file for the new recipe keeps both unread entries.
    EXPECT_EQ (readRecipesFileChecked (recipesFile()).unreadRecipes.size(), 2u);
    const testing_support::ScopedLanguage english (1);
    // The page is rebuilt so the count line is written again in English.
    view->refreshList();
    EXPECT_TRUE (description().endsWith ("\n\n2 recipes in the file cannot be read by this version; they are kept there unchanged."))
        << description();
}

TEST_F (RecipesPage, ASaveWaitingForAnotherInstanceSaysSoAndTheWindowGoesOn)
{
    saveAs ("primera");
    // This process takes the recipes lock itself, so the page's save finds the lock held.
    auto held = std::make_unique<platform::ScopedFileLock> (recipesLockFile (recipesFile()).getFullPathName().toStdString(), 0);
    ASSERT_TRUE (held->isLocked());

    // Another instance holds the lock: the click returns at once (the old
    // wait was 30 s), and the page says the save waits.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    saveAs ("segunda");
    // Five seconds is far below what a blocking save would take.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 5000.0);
    EXPECT_TRUE (p.isRecipesSaveWaiting());
    EXPECT_EQ (description(), juce::String::fromUTF8 (
        "Otra ventana de Quillmere está guardando sus recetas; las tuyas se guardarán en cuanto termine..."));
    // After 300 ms of messages the save is still waiting and the file still holds one recipe.
    testing_support::pumpMessagesFor (300);
    EXPECT_TRUE (p.isRecipesSaveWaiting());
    EXPECT_EQ (readRecipesFile (recipesFile()).size(), 1u);

    // Once it lets go, the save is done on its own and the page says so.
    held.reset();
    // This waits up to 20 s for the pending save to run once the lock is gone.
    ASSERT_TRUE (editor_kit::pumpUntil ([this] { return ! p.isRecipesSaveWaiting(); }, 20000));
    EXPECT_EQ (readRecipesFile (recipesFile()).size(), 2u);
    EXPECT_EQ (view->recipeList.getNumItems(), 2);
    EXPECT_EQ (description(), juce::String::fromUTF8 ("Las recetas ya están guardadas."));
}

namespace
{
    /** For one scope, this thread meets file permissions as any user does:
        as root it gives up (from its effective set only) the capabilities
        that pass over them, and takes them back at the end. */
    struct OrdinaryFileAccess
    {
        // Version 3 takes two data words, which is why saved and reduced are arrays of two; pid 0
        // means this thread.
        __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
        __user_cap_data_struct saved[2] {};
        bool dropped = false;

        OrdinaryFileAccess()
        {
            // If capget fails, dropped stays false and the destructor restores nothing.
            if (::syscall (SYS_capget, &header, saved) != 0)
                return;
            __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
            for (const int capability : { CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH })
                reduced[CAP_TO_INDEX (capability)].effective &= ~CAP_TO_MASK (capability);
            // The capabilities are restored later only if this capset succeeded.
            dropped = ::syscall (SYS_capset, &header, reduced) == 0;
        }
        ~OrdinaryFileAccess()
        {
            if (dropped)
                ::syscall (SYS_capset, &header, saved);
        }
    };
}

TEST_F (RecipesPage, ARecipesFileInAFolderTheUserCannotEnterIsSaidToBeUnreadableAndWhy)
{
    saveAs ("primera");
    saveAs ("segunda");
    ASSERT_EQ (readRecipesFile (recipesFile()).size(), 2u);
    // The window is dropped so that no page is open while the folder changes.
    editor.reset();

    // The recipes' folder becomes another user's (nobody's), closed to others.
    const auto folder = recipesFile().getParentDirectory();
    // The folder's owner and mode are recorded so giveFolderBack can restore them.
    struct stat owner {};
    ASSERT_EQ (::stat (folder.getFullPathName().toRawUTF8(), &owner), 0);
    const bool root = ::geteuid() == 0;
    // As root the folder passes to another owner and 0700 shuts out everyone else. Root would
    // still get in with its capabilities, which is why they are dropped below. Other users are
    // shut out by mode 0.
    if (root)
        ASSERT_EQ (::chown (folder.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), root ? 0700 : 0), 0);
    // This is called both before the skip and at the end, so that later tests find the folder
    // usable.
    const auto giveFolderBack = [&]
    {
        ::chown (folder.getFullPathName().toRawUTF8(), owner.st_uid, owner.st_gid);
        ::chmod (folder.getFullPathName().toRawUTF8(), owner.st_mode & 07777);
    };

    {
        const OrdinaryFileAccess ordinary;
        struct stat info {};
        // If the file can still be reached, or stat fails for another reason than EACCES, the
        // conditions this test needs are not met.
        if (::stat (recipesFile().getFullPathName().toRawUTF8(), &info) == 0 || errno != EACCES)
        {
            giveFolderBack();
            GTEST_SKIP() << "this user reaches into any folder (root that cannot give up its capabilities)";
        }

        // The program starts: its recipes page shows none, and says why.
        MelvaneProcessor started (MultiSampler::StartupBank::none);
        std::unique_ptr<MelvaneEditor> window (dynamic_cast<MelvaneEditor*> (started.createEditor()));
        ASSERT_NE (window, nullptr);
        window->showCombinedTab (6);
        auto& page = window->getRecipesView();
        page.refreshList();
        EXPECT_EQ (page.recipeList.getNumItems(), 0);
        // The page gives the path and the system's reason in parentheses.
        EXPECT_EQ (page.description.getText(), juce::String::fromUTF8 ("El archivo de recetas no se puede leer: ")
                                                   + recipesFile().getFullPathName() + " (Permission denied).");

        // A recipe saved now cannot go there; the file is not touched.
        page.nameEditor.setText ("tercera", juce::dontSendNotification);
        click (page.saveButton);
        EXPECT_TRUE (page.description.getText().contains ("Permission denied")) << page.description.getText();
        // The window and processor go while the capabilities are still dropped, before they are
        // restored.
        window.reset();
    }
    giveFolderBack();
    std::vector<juce::String> kept;
    // With access given back, the file still holds exactly the two recipes saved earlier.
    for (const auto& recipe : readRecipesFile (recipesFile()))
        kept.push_back (recipe.name);
    EXPECT_EQ (kept, (std::vector<juce::String> { "primera", "segunda" }));
}
