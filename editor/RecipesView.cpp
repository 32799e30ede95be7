/*
 * Builds the recipes page and routes its four actions to the processor, which owns the recipes.
 * The page keeps only the selected index. refreshList rebuilds the combo box from the processor
 * and finds the selection again by name; it also runs as the processor's recipes-changed callback
 * and whenever the page becomes visible. The description area shows a notice taken from the
 * processor, else the selected recipe's contents, else a hint, each followed by the count of
 * unreadable recipes. Each action clears the held notice first, so a notice lasts only until the
 * user acts again.
 */
#include "editor/RecipesView.h"
#include "editor/StructureView.h"

#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "engine/Arithmetic.h"
#include "engine/Styles.h"
#include "language/Translation.h"

namespace
{
    /** A group's interior: less 10 px left and right, 24 at the top (its title), 8 at the bottom. */
    juce::Rectangle<int> interiorOf (const juce::GroupComponent& group)
    {
        auto r = group.getBounds();
        // Each cut is capped by what remains, so a group smaller than its margins gives an empty
        // rectangle, never a negative size.
        r.removeFromLeft (juce::jmin (10, r.getWidth()));
        r.removeFromRight (juce::jmin (10, r.getWidth()));
        r.removeFromTop (juce::jmin (24, r.getHeight()));
        r.removeFromBottom (juce::jmin (8, r.getHeight()));
        return r;
    }
}

MelvaneEditor::RecipesView::RecipesView (MelvaneProcessor& owner)
    : processor (&owner)
{
    recipeList.setTextWhenNothingSelected (tr ("Ninguna receta guardada"));
    recipeList.setTextWhenNoChoicesAvailable (tr ("Ninguna receta guardada"));
    recipeList.setTooltip (tr ("Tus recetas"));
    // Combo box ids are recipe index plus one, because id 0 means nothing selected; so selecting
    // nothing gives -1, which getRecipe is asked about like any other index.
    recipeList.onChange = [this]
    {
        heldNotice.clear();
        selected = recipeList.getSelectedId() - 1;
        if (const auto* recipe = processor->getRecipe (selected))
            nameEditor.setText (recipe->name, juce::dontSendNotification);
        showRecipe();
    };

    // The same text serves as label and tooltip, translated once per use.
    const std::pair<juce::TextButton*, const char*> buttons[] = {
        { &saveButton, "Guardar la actual" }, { &loadButton, "Cargar" }, { &renameButton, "Renombrar" }, { &deleteButton, "Borrar" } };
    for (const auto& [button, text] : buttons)
    {
        button->setButtonText (tr (text));
        button->setTooltip (tr (text));
    }
    markPrimaryButton (saveButton);
    saveButton.onClick = [this] { saveCurrent(); };
    loadButton.onClick = [this] { loadSelected(); };
    renameButton.onClick = [this] { renameSelected(); };
    deleteButton.onClick = [this] { deleteSelected(); };

    listGroup.setText (tr ("Tus recetas"));
    contentsGroup.setText (tr ("Qué lleva dentro"));
    helpGroup.setText (tr ("Para qué sirve"));

    nameEditor.setIndents (8, 5);
    nameEditor.setTextToShowWhenEmpty (tr ("Escribe un nombre para la receta"), juce::Colour (0xff808080));
    nameLabel.setText (tr ("Nombre"), juce::dontSendNotification);
    description.setMultiLine (true, true);
    description.setReadOnly (true);
    description.setCaretVisible (false);
    description.setScrollbarsShown (true);
    description.setColour (juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    description.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    description.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);

    helpEditor.setMultiLine (true, true);
    helpEditor.setReadOnly (true);
    helpEditor.setScrollbarsShown (true);
    helpEditor.setText (helpText(), juce::dontSendNotification);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &listGroup, &contentsGroup, &helpGroup, &recipeList, &saveButton, &loadButton, &renameButton, &deleteButton,
             &nameEditor, &nameLabel, &description, &helpEditor })
        addAndMakeVisible (c);

    {
        // The hook is a member of the processor, so it is written under the processor's state
        // lock. refreshList then fills the list once without waiting for a change.
        const StateLock lock (processor->stateLock);
        processor->recipesChangedHook = [this] { refreshList(); };
    }
    refreshList();
}

MelvaneEditor::RecipesView::~RecipesView() = default;

juce::String MelvaneEditor::RecipesView::helpText()
{
    static const char* const lines[] = {
        "QUÉ ES UNA RECETA\n", "\n",
        "El plugin sabe hacer muchas cosas, pero no recordaba cómo te gusta\n",
        "hacerlas. Una receta guarda esas decisiones para repetirlas.\n", "\n",
        "QUÉ GUARDA\n",
        "  · El género y la estructura.\n",
        "  · La estructura con sus secciones: compases, compás, tempo,\n",
        "    dinámica, transporte y solista, tal como los dejaste.\n",
        "  · La textura (auto, aire, equilibrada, tutti).\n",
        "  · Si usas la orquesta completa o el conjunto del género.\n",
        "  · Los instrumentos, morph, articulación y volumen de cada parte.\n",
        "  · La reverberación, el volumen general y la articulación global.\n", "\n",
        "QUÉ NO GUARDA\n",
        "  Ni tus notas ni tu melodía base: eso es lo que cambia de una obra\n",
        "  a otra. La receta es el cómo, no el resultado.\n", "\n",
        "CÓMO SE USA\n",
        "  1. Pon la obra como te gusta y pulsa «Guardar la actual».\n",
        "  2. Si el nombre ya existe, se sobrescribe: «swing» sigue siendo\n",
        "     «swing» en vez de aparecer dos veces.\n",
        "  3. En otra obra, elige la receta y pulsa «Cargar».\n",
        "  4. Cargar es un cambio más: se puede deshacer.\n", "\n",
        "Las recetas viven en tu equipo, en la carpeta de datos de la\n",
        "aplicación, y no en el proyecto. Abrir una sesión no cambia tu\n",
        "lista, y guardar la sesión no la crea ni la borra."
    };
    juce::String text;
    // Blank lines are appended as they stand and every other line is translated on its own, so a
    // translation never has to carry the empty lines.
    for (const char* line : lines)
        text += juce::String (line) == "\n" ? juce::String ("\n") : tr (line);
    return text;
}

juce::String MelvaneEditor::RecipesView::describeRecipe (const Recipe& recipe)
{
    const auto dynamics = dynamicLevelNames();
    const auto dot = juce::String::fromUTF8 (" · ");
    // One line per section, in order and numbered from 1. A time numerator, tempo or energy below
    // 1 means automatic, and an energy past the known dynamic levels is also shown as automatic.
    // For example, a section of 8 bars in 3/4 at 120 bpm reads as its name, then 8 c, 3/4 and 120
    // bpm, separated by dots.
    auto text = recipe.summaryLine() + tr ("\n\nSecciones:\n");
    int number = 1;
    for (const auto& section : recipe.form.sections)
    {
        text += "  " + juce::String (number++) + ". " + StructureView::sectionNameText (section.name) + dot + juce::String (section.bars) + " c";
        text += dot + (section.timeNumerator < 1 ? juce::String ("auto")
                                                 : juce::String (section.timeNumerator) + "/" + juce::String (section.timeDenominator));
        text += section.tempo < 1 ? tr (" · tempo automático") : dot + juce::String (section.tempo) + " bpm";
        text += section.energy < 1 || section.energy >= (int) dynamics.size() ? tr (" · dinámica automática")
                                                                               : dot + dynamics[(size_t) section.energy];
        text += "\n";
    }
    // Mix values are fractions shown as percentages: a reverbMix of 0.25 appears as 25%.
    text += tr ("\nMezcla: reverberación ") + juce::String (roundHalfAway (recipe.reverbMix * 100.0)) + "%"
          + tr (" · volumen ") + juce::String (roundHalfAway (recipe.masterGain * 100.0)) + "%";
    return text;
}

void MelvaneEditor::RecipesView::refreshList()
{
    // The selection is remembered by name, not by index, because a save, rename or delete can
    // shift every index after it.
    juce::String remembered;
    if (const auto* recipe = processor->getRecipe (selected))
        remembered = recipe->name;

    recipeList.clear (juce::dontSendNotification);
    for (int i = 0; const auto* recipe = processor->getRecipe (i); ++i)
        recipeList.addItem (recipe->name, i + 1);

    // The closed box shows the same text with or without choices: it says which case this is.
    recipeList.setTextWhenNothingSelected (recipeList.getNumItems() > 0 ? tr ("Elige una receta")
                                                                         : tr ("Ninguna receta guardada"));
    // If the remembered name is no longer in the list, nothing stays selected. With duplicate
    // names the first match wins.
    selected = -1;
    if (remembered.isNotEmpty())
        for (int i = 0; const auto* recipe = processor->getRecipe (i); ++i)
            if (recipe->name == remembered)
            {
                selected = i;
                recipeList.setSelectedId (i + 1, juce::dontSendNotification);
                break;
            }
    // A recipes file that could not be read or was kept aside, and a change
    // that could not be saved, are said where the user looks at the
    // recipes, and stay there until the user does something else.
    if (auto notice = processor->takeRecipesNotice(); notice.isNotEmpty())
        heldNotice = std::move (notice);
    showRecipe();
}

juce::String MelvaneEditor::RecipesView::unreadRecipesText (int count)
{
    // A count of zero or less gives an empty string, so showText adds nothing. A count of 1 uses
    // the singular sentence and 3 gives "3 recetas ...".
    if (count <= 0)
        return {};
    return juce::String (count)
         + tr (count == 1 ? " receta del archivo no se puede leer con esta versión y se conserva en él sin cambios."
                          : " recetas del archivo no se pueden leer con esta versión y se conservan en él sin cambios.");
}

void MelvaneEditor::RecipesView::showText (const juce::String& text)
{
    auto shown = text;
    if (const auto unread = unreadRecipesText (processor->getUnreadRecipeCount()); unread.isNotEmpty())
        shown << "\n\n" << unread;
    // Passing false sets the text without a change notification.
    description.setText (shown, false);
}

void MelvaneEditor::RecipesView::showRecipe()
{
    const auto* recipe = processor->getRecipe (selected);
    if (recipe == nullptr)
        nameEditor.clear();
    else
        nameEditor.setText (recipe->name, false);
    // Precedence: a held notice hides the recipe's description. With nothing selected, the hint
    // depends on whether recipe 0 exists, that is, whether the list is empty.
    if (heldNotice.isNotEmpty())
        showText (heldNotice);
    else if (recipe != nullptr)
        showText (describeRecipe (*recipe));
    else
        showText (processor->getRecipe (0) != nullptr
                      ? tr ("Elige una receta de la lista para ver qué lleva dentro.")
                      : tr ("Todavía no hay ninguna receta. Pon la obra como te guste y guárdala."));
}

void MelvaneEditor::RecipesView::saveCurrent()
{
    heldNotice.clear();
    const auto name = nameEditor.getText().trim();
    // Whitespace-only names and the translated placeholder text are refused, and the refusal is
    // shown instead of saving.
    if (name.isEmpty() || name == tr ("Nombre de la receta"))
    {
        showText (tr ("Escribe un nombre arriba antes de guardar"));
        return;
    }
    processor->saveCurrentAsRecipe (name);
    // The rebuild keeps whichever recipe was selected before the save, found again by its name.
    refreshList();
}

void MelvaneEditor::RecipesView::loadSelected()
{
    heldNotice.clear();
    const auto* recipe = processor->getRecipe (selected);
    if (recipe == nullptr)
        return;
    // The name is copied before applyRecipe so the message does not read through the recipe
    // pointer after the processor has acted.
    const auto name = recipe->name;
    // If applying fails, the page says nothing and onRecipeApplied is not called.
    if (! processor->applyRecipe (selected))
        return;
    if (onRecipeApplied)
        onRecipeApplied();
    showText (tr ("Cargada: ") + name + tr (". Pulsa Generar para oírla."));
}

void MelvaneEditor::RecipesView::renameSelected()
{
    heldNotice.clear();
    const auto* recipe = processor->getRecipe (selected);
    const auto name = nameEditor.getText().trim();
    // No selection, an empty name or an unchanged name leaves everything as it is.
    if (recipe == nullptr || name.isEmpty() || name == recipe->name)
        return;
    // The processor's callback rebuilds the list while selected still points
    // at this recipe under its new name, so the selection follows it.
    processor->renameRecipe (selected, name);
    refreshList();
}

void MelvaneEditor::RecipesView::deleteSelected()
{
    heldNotice.clear();
    const auto* recipe = processor->getRecipe (selected);
    if (recipe == nullptr)
        return;
    const auto name = recipe->name;
    const int index = selected;
    // Cleared before deleting: otherwise the rebuild would find, at the same index, the recipe
    // that followed the deleted one and select it by its name.
    selected = -1;
    processor->deleteRecipe (index);
    refreshList();
    // A delete that could not be saved has put the recipe back: its notice stays.
    if (heldNotice.isEmpty())
        showText (tr ("Borrada: ") + name);
}

void MelvaneEditor::RecipesView::lookAndFeelChanged()
{
    // The description reads as a label: the window's label colour.
    const auto colour = getLookAndFeel().findColour (juce::Label::textColourId);
    description.setColour (juce::TextEditor::textColourId, colour);
    // setColour alone affects only text added later; applying the colour to all text recolours
    // what is already shown.
    description.applyColourToAllText (colour);
}

void MelvaneEditor::RecipesView::visibilityChanged()
{
    // Changes made to the recipes while the page was hidden appear as soon as it is shown.
    if (isShowing())
        refreshList();
}

void MelvaneEditor::RecipesView::resized()
{
    // Worked example: with an inner height h of 400, help takes 170, the list 66, a gap 6 and the
    // contents 158. With h at 200, help takes 170, the list jlimit(0, 66, 30), that is 30, and the
    // contents get nothing.
    auto area = getLocalBounds().reduced (10);
    const int h = area.getHeight();
    helpGroup.setBounds (area.removeFromBottom (juce::jmin (h, 170)));
    helpEditor.setBounds (interiorOf (helpGroup));
    listGroup.setBounds (area.removeFromTop (juce::jlimit (0, 66, h - 170)));
    recipeList.setBounds (interiorOf (listGroup));
    area.removeFromTop (juce::jmin (6, area.getHeight()));
    contentsGroup.setBounds (area);

    auto inside = interiorOf (contentsGroup);
    const int w = inside.getWidth();
    auto row = inside.removeFromTop (juce::jmin (26, inside.getHeight()));
    nameLabel.setBounds (row.removeFromLeft (juce::jmin (70, row.getWidth())));
    nameEditor.setBounds (row);
    inside.removeFromTop (juce::jmin (6, inside.getHeight()));
    row = inside.removeFromTop (juce::jmin (28, inside.getHeight()));
    // The first three buttons take a quarter of the interior width each, with 4 px after each, and
    // delete takes the rest: at w 400 that is 100, 100, 100 and 88.
    for (auto* button : { &saveButton, &loadButton, &renameButton })
    {
        button->setBounds (row.removeFromLeft (juce::jmin (w / 4, row.getWidth())));
        row.removeFromLeft (juce::jmin (4, row.getWidth()));
    }
    deleteButton.setBounds (row);
    inside.removeFromTop (juce::jmin (8, inside.getHeight()));
    description.setBounds (inside);
}
