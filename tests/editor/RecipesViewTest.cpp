// The recipes page: saving under a trimmed name replaces the recipe of that
// name, the selection follows the name through every rebuild, the reserved
// name is refused, and a recipe's description reads its sections.

#include "editor/RecipesView.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/editor/EditorTestKit.h"

#include <gtest/gtest.h>

using editor_kit::click;

namespace
{
    struct RecipesPage : generation_kit::GeneratingProcessor
    {
        std::unique_ptr<MelvaneEditor> editor;
        MelvaneEditor::RecipesView* view = nullptr;
        int applied = 0;

        void SetUp() override
        {
            GeneratingProcessor::SetUp();
            recipesFile().deleteFile();
            p.loadRecipes();
            editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
            ASSERT_NE (editor, nullptr);
            editor->showCombinedTab (6);
            view = &editor->getRecipesView();
            view->onRecipeApplied = [this] { ++applied; };
        }

        void TearDown() override
        {
            editor.reset();
            recipesFile().deleteFile();
        }

        void saveAs (const juce::String& name)
        {
            view->nameEditor.setText (name, juce::dontSendNotification);
            click (view->saveButton);
        }

        juce::String description() const { return view->description.getText(); }
    };
}

TEST (RecipeDescription, ReadsEachSectionsBarsMetreTempoAndDynamicOrAuto)
{
    const testing_support::ScopedLanguage spanish (0);
    Recipe recipe;
    recipe.form.sections.push_back ({});
    recipe.form.sections[0].name = "Tema";
    recipe.form.sections[0].bars = 8;
    recipe.form.sections[0].timeNumerator = 3;
    recipe.form.sections[0].timeDenominator = 4;
    recipe.form.sections[0].tempo = 90;
    recipe.form.sections[0].energy = 4;
    recipe.form.sections.push_back ({});
    recipe.form.sections[1].name = "Coda";
    recipe.form.sections[1].bars = 4;
    recipe.reverbMix = 0.245f;
    recipe.masterGain = 1.0f;

    const auto text = MelvaneEditor::RecipesView::describeRecipe (recipe);
    EXPECT_TRUE (text.startsWith (recipe.summaryLine() + "\n\nSecciones:\n")) << text;
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("\n  1. Tema · 8 c · 3/4 · 90 bpm · mf\n"))) << text;
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("\n  2. Coda · 4 c · auto · tempo automático · dinámica automática\n"))) << text;
    EXPECT_TRUE (text.endsWith (juce::String::fromUTF8 ("\nMezcla: reverberación 25% · volumen 100%"))) << text;

    const testing_support::ScopedLanguage english (1);
    EXPECT_TRUE (MelvaneEditor::RecipesView::describeRecipe (recipe).endsWith (juce::String::fromUTF8 ("\nMix: reverb 25% · volume 100%")));
}

TEST_F (RecipesPage, WithoutRecipesTheListAndTheDescriptionSaySo)
{
    EXPECT_EQ (view->recipeList.getNumItems(), 0);
    EXPECT_EQ (view->recipeList.getTextWhenNoChoicesAvailable(), "Ninguna receta guardada");
    EXPECT_EQ (description(), juce::String::fromUTF8 ("Todavía no hay ninguna receta. Pon la obra como te guste y guárdala."));
    // Actions without a selection do nothing.
    click (view->loadButton);
    click (view->renameButton);
    click (view->deleteButton);
    EXPECT_EQ (applied, 0);
    EXPECT_EQ (p.getRecipe (0), nullptr);
}

TEST_F (RecipesPage, ATrimmedSaveReplacesTheSameNamedRecipeAndTheSelectionStaysByName)
{
    saveAs ("swing");
    saveAs ("otra");
    ASSERT_NE (p.getRecipe (1), nullptr);
    EXPECT_EQ (view->recipeList.getNumItems(), 2);
    // Nothing was selected: the name editor is emptied after each save.
    EXPECT_EQ (view->nameEditor.getText(), "");
    EXPECT_EQ (description(), juce::String::fromUTF8 ("Elige una receta de la lista para ver qué lleva dentro."));

    view->recipeList.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (view->selected, 1);
    EXPECT_EQ (view->nameEditor.getText(), "otra");
    EXPECT_TRUE (description().startsWith (p.getRecipe (1)->summaryLine()));

    p.sampler.setReverbMix (0.5f);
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
    saveAs ("Nombre de la receta");
    EXPECT_EQ (description(), "Escribe un nombre arriba antes de guardar");
    saveAs ("   ");
    EXPECT_EQ (description(), "Escribe un nombre arriba antes de guardar");
    EXPECT_EQ (p.getRecipe (0), nullptr);

    const testing_support::ScopedLanguage english (1);
    saveAs ("Recipe name");
    EXPECT_EQ (description(), "Type a name above before saving");
    EXPECT_EQ (p.getRecipe (0), nullptr);
}

TEST_F (RecipesPage, LoadIsAnUndoableChangeAndDeleteClearsTheSelection)
{
    p.style = 7;
    saveAs ("swing");
    p.style = 2;
    view->recipeList.setSelectedId (1, juce::sendNotificationSync);
    click (view->loadButton);
    EXPECT_EQ (p.style, 7);
    EXPECT_EQ (applied, 1);
    EXPECT_EQ (p.getUndoLabel(), "cargar receta");
    EXPECT_EQ (description(), juce::String::fromUTF8 ("Cargada: swing. Pulsa Generar para oírla."));
    ASSERT_TRUE (p.undo());
    EXPECT_EQ (p.style, 2);

    click (view->deleteButton);
    EXPECT_EQ (p.getRecipe (0), nullptr);
    EXPECT_EQ (view->selected, -1);
    EXPECT_EQ (view->nameEditor.getText(), "");
    EXPECT_EQ (description(), "Borrada: swing");
    EXPECT_EQ (view->recipeList.getNumItems(), 0);
}
