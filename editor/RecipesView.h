#pragma once

#include "editor/MelvaneEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MelvaneProcessor;
struct Recipe;

/** The "Recetas" page of the advanced tab: the saved recipes, what the
    selected one holds, and saving the current settings as a recipe, loading,
    renaming or deleting one. The recipes belong to the processor (its
    recipes file, outside the project); the page keeps only the selected
    index, found again by name whenever the list is rebuilt. Message thread. */
class MelvaneEditor::RecipesView : public juce::Component
{
public:
    /** Installs refreshList as the processor's recipes-changed callback; the
        editor clears that callback before the view goes. */
    explicit RecipesView (MelvaneProcessor& owner);
    ~RecipesView() override;

    /** Rebuilds the list in the processor's order, keeping the selection by name. */
    void refreshList();
    /** The name editor and the description of the selected recipe. */
    void showRecipe();
    /** The page's fixed explanation, in the interface language. */
    static juce::String helpText();
    /** The description of a recipe: its summary line, one line per section, the mix. */
    static juce::String describeRecipe (const Recipe& recipe);
    /** The line saying how many recipes of the file this version cannot
        read (kept in the file); empty for none. */
    static juce::String unreadRecipesText (int count);

    void saveCurrent();
    void loadSelected();
    void renameSelected();
    void deleteSelected();

    void resized() override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;

    /** Called after a recipe has been loaded; the editor refreshes its views. */
    std::function<void()> onRecipeApplied;
    int selected = -1;   ///< index of the recipe shown, -1 none
    MelvaneProcessor* processor;
    juce::ComboBox recipeList;
    juce::TextButton saveButton, loadButton, renameButton, deleteButton;
    juce::GroupComponent listGroup, contentsGroup, helpGroup;
    juce::TextEditor nameEditor;
    juce::Label nameLabel;
    /** The description or the last action's message; scrolls when a long structure does not fit. */
    juce::TextEditor description;
    juce::TextEditor helpEditor;

private:
    /** Shows a text in the description, with the unread recipes' line under it. */
    void showText (const juce::String& text);

    /** The processor's last notice (a save that failed, a file kept aside),
        shown instead of the description until the user acts again. */
    juce::String heldNotice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RecipesView)
};
