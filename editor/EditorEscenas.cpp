/*
 * Builds and lays out the scene editor panel and its one-line CommitField text fields. Each
 * control's callback hands editSelectedScene a small lambda that writes one field of
 * corvel::Escena. Text fields go through onCommit and write only when their text differs from what
 * showText last put there. resized places a header row, the scene list on the left, and the
 * scene's fields above its paragraph list on the right. The destructor clears every callback and
 * list model before the members are destroyed.
 */
#include "editor/EditorEscenas.h"

#include "book/Analisis.h"
#include "book/MoodPresets.h"
#include "book/TextHelpers.h"
#include "editor/MelvaneLookAndFeel.h"
#include "language/Translation.h"

#include <algorithm>

namespace
{
    const juce::Colour gold (0xfff0d67a);
    const juce::Colour hintColour (0xffb9ae95);
    const juce::Colour panelColour (0xff11131a);
    const juce::Colour listBackground (0xff12151c);
    const juce::Colour listOutline (0xff3a3f4c);

    constexpr int captionWidth = 84;
    constexpr int fieldRow = 28;     // a 24-pixel control and a 4-pixel gap
    constexpr int controlHeight = 24;

    /** Insets of a group's content: 10 left and right, 22 under the title, 8 at the bottom. */
    juce::Rectangle<int> groupContent (const juce::GroupComponent& group)
    {
        // getBounds is in the parent's coordinates, so the result can be passed straight to
        // setBounds on the group's sibling controls.
        auto r = group.getBounds();
        r.removeFromLeft (10);
        r.removeFromRight (10);
        r.removeFromTop (22);
        r.removeFromBottom (8);
        return r;
    }

    void setUpList (juce::ListBox& list)
    {
        list.setRowHeight (40);
        list.setColour (juce::ListBox::backgroundColourId, listBackground);
        list.setColour (juce::ListBox::outlineColourId, listOutline);
        list.setOutlineThickness (1);
    }

    /** A caption on the left of row, min(maxWidth, row width) wide; the rest stays in row. */
    void placeCaption (juce::Label& caption, juce::Rectangle<int>& row, int maxWidth)
    {
        // The min keeps the caption from asking for more than the row has. A 60-pixel row gives
        // the caption all 60 pixels and leaves the row empty.
        caption.setBounds (row.removeFromLeft (std::min (maxWidth, row.getWidth())));
    }
}

EditorEscenas::CommitField::CommitField()
{
    // With Return not starting a new line, Return reaches returnPressed and commits instead of
    // being typed into the text.
    setMultiLine (false);
    setReturnKeyStartsNewLine (false);
    setIndents (6, 4);
}

void EditorEscenas::CommitField::returnPressed()
{
    // onCommit is empty until buildControls sets it and again after the destructor clears it,
    // hence the check.
    if (onCommit)
        onCommit();
}

void EditorEscenas::CommitField::showText (const juce::String& text)
{
    // The false passes no change notification, and recording the text makes changedByUser false
    // until the user actually types.
    setText (text, false);
    shownText = text;
}

void EditorEscenas::CommitField::focusLost (FocusChangeType cause)
{
    // The base posts its own focus-loss callback, which would arrive after
    // the click that took the focus has, for instance, shown another scene.
    juce::TextEditor::focusLost (cause);
    if (onCommit)
        onCommit();
}

EditorEscenas::EditorEscenas (MelvaneProcessor& owner, corvel::SesionLibro& bookSession)
    : processor (&owner), session (&bookSession)
{
    buildControls();
    setVisible (false);
}

EditorEscenas::~EditorEscenas()
{
    // With onCommit cleared, a focus loss while the panel is being torn down finds no commit to
    // run against half-destroyed members.
    for (auto* field : { &summaryEditor, &charactersEditor, &placeEditor, &ambienceEditor })
        field->onCommit = nullptr;
    // Both list models are this panel or one of its members; detaching them stops the lists
    // calling back while teardown is under way.
    scenesList.setModel (nullptr);
    paragraphsList.setModel (nullptr);
}

void EditorEscenas::buildControls()
{
    titleLabel.setText (tr ("Editar las escenas"), juce::dontSendNotification);
    titleLabel.setFont (juce::Font (17.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, gold);
    // The literal is split right after the escape so that no following letter could be read as
    // part of the hex escape.
    hintLabel.setText (tr ("Los cambios se aplican al momento. Al terminar, pulsa \xc2\xab" "Generar la m\xc3\xbasica\xc2\xbb."),
                       juce::dontSendNotification);
    hintLabel.setFont (juce::Font (12.0f));
    hintLabel.setColour (juce::Label::textColourId, hintColour);
    // A scale of 1.0 forbids horizontal squashing, so a hint too long for its space is shortened
    // instead of compressed.
    hintLabel.setMinimumHorizontalScale (1.0f);

    doneButton.setButtonText (tr ("Listo"));
    doneButton.setTooltip (tr ("Vuelve al cap\xc3\xadtulo; los cambios ya est\xc3\xa1n hechos."));
    markPrimaryButton (doneButton);
    doneButton.onClick = [this]
    {
        // Committing first means text still being typed in a focused field reaches the scene
        // before the host hides the panel.
        commitTextFields();
        if (onDone)
            onDone();
    };
    mergeButton.setButtonText (tr ("Unir con la siguiente"));
    mergeButton.setTooltip (tr ("La siguiente escena pasa a ser parte de esta, que conserva su receta y su m\xc3\xbasica."));
    mergeButton.onClick = [this] { mergeWithNext(); };
    splitButton.setButtonText (tr ("Empezar aqu\xc3\xad una escena nueva"));
    splitButton.setTooltip (tr ("Parte la escena antes del p\xc3\xa1rrafo elegido. La nueva copia la receta y lo dem\xc3\xa1s; luego la retocas."));
    splitButton.onClick = [this] { splitAtSelectedParagraph(); };

    scenesGroup.setText (tr ("Escenas"));
    sceneGroup.setText (tr ("La escena"));
    paragraphsGroup.setText (tr ("Sus p\xc3\xa1rrafos"));

    setUpList (scenesList);
    scenesList.setModel (this);
    setUpList (paragraphsList);
    paragraphsList.setModel (&paragraphsModel);

    const std::pair<juce::Label*, const char*> captions[] = {
        { &startLabel, "Empieza en" }, { &summaryLabel, "Qu\xc3\xa9 pasa" }, { &recipeLabel, "Receta" },
        { &tensionLabel, "Tensi\xc3\xb3n" }, { &moodLabel, "\xc3\x81nimo" }, { &agitationLabel, "Agitaci\xc3\xb3n" },
        { &rhythmLabel, "Ritmo" }, { &modeLabel, "Modo" }, { &charactersLabel, "Personajes" },
        { &placeLabel, "Lugar" }, { &ambienceLabel, "Ambiente" },
    };
    for (const auto& [label, text] : captions)
        label->setText (tr (text), juce::dontSendNotification);
    sceneInfoLabel.setFont (juce::Font (12.0f));
    sceneInfoLabel.setColour (juce::Label::textColourId, hintColour);
    // No vertical border: in a narrow panel the line wraps onto a second line of the same size.
    sceneInfoLabel.setBorderSize ({ 0, 4, 0, 4 });

    startBox.setTooltip (tr ("El p\xc3\xa1rrafo en que empieza la escena. La anterior acaba justo antes."));
    startBox.onChange = [this] { moveStart(); };

    // Item ID 1 stands for "by emotion". Presets take IDs from 2 upward, because ComboBox item IDs
    // must be non-zero and 1 is already taken.
    recipeBox.addItem (tr ("Por la emoci\xc3\xb3n"), 1);
    for (int32_t i = 0; i < corvel::moodPresetCount; ++i)
        recipeBox.addItem (tr (corvel::moodPresetAt (i).label), i + 2);
    recipeBox.setTooltip (tr ("La m\xc3\xbasica de la escena. \xc2\xabPor la emoci\xc3\xb3n\xc2\xbb la elige por la tensi\xc3\xb3n, el \xc3\xa1nimo y la agitaci\xc3\xb3n."));
    recipeBox.onChange = [this]
    {
        const int id = recipeBox.getSelectedId();
        // IDs 2 to 13 map to preset id - 2, so ID 5 picks preset 3. ID 1, or 0 when nothing is
        // selected, stores an empty key.
        const std::string key = id >= 2 && id <= 13 ? corvel::moodPresetAt (id - 2).key : "";
        editSelectedScene ([key] (corvel::Escena& s) { s.receta = key; });
    };

    rhythmBox.addItem (tr ("lento"), 1);
    rhythmBox.addItem (tr ("medio"), 2);
    rhythmBox.addItem (tr ("r\xc3\xa1pido"), 3);
    rhythmBox.setTooltip (tr ("Lo deprisa que va la m\xc3\xbasica de la escena."));
    rhythmBox.onChange = [this]
    {
        // The stored values are fixed words that do not depend on the translated item text. ID 0
        // (no selection) leaves ritmo untouched.
        static const char* const values[] = { "lento", "medio", "rapido" };
        const int id = rhythmBox.getSelectedId();
        if (id >= 1 && id <= 3)
            editSelectedScene ([value = values[id - 1]] (corvel::Escena& s) { s.ritmo = value; });
    };

    modeBox.addItem (tr ("Por el \xc3\xa1nimo"), 1);
    modeBox.addItem (tr ("mayor"), 2);
    modeBox.addItem (tr ("menor"), 3);
    modeBox.setTooltip (tr ("Mayor o menor; \xc2\xabPor el \xc3\xa1nimo\xc2\xbb lo elige por el \xc3\xa1nimo de la escena."));
    modeBox.onChange = [this]
    {
        const int id = modeBox.getSelectedId();
        // ID 2 stores "mayor" and ID 3 stores "menor". Anything else stores an empty string, the
        // "by mood" choice.
        const std::string value = id == 2 ? "mayor" : (id == 3 ? "menor" : "");
        editSelectedScene ([value] (corvel::Escena& s) { s.modo = value; });
    };

    // The pointer-to-member lets one loop wire all three sliders. Each slider runs from its low
    // end (0 or -1) up to 1 in steps of 0.01.
    const struct { juce::Slider* slider; double low; const char* tip; double corvel::Escena::* field; } sliders[] = {
        { &tensionSlider, 0.0, "De reposo (0) a cl\xc3\xadmax (1).", &corvel::Escena::tension },
        { &moodSlider, -1.0, "De triste o amenazante (-1) a alegre o luminosa (+1).", &corvel::Escena::valencia },
        { &agitationSlider, 0.0, "De calma (0) a agitaci\xc3\xb3n (1).", &corvel::Escena::activacion },
    };
    for (const auto& s : sliders)
    {
        s.slider->setSliderStyle (juce::Slider::LinearHorizontal);
        s.slider->setRange (s.low, 1.0, 0.01);
        s.slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 52, 20);
        s.slider->setTooltip (tr (s.tip));
        // The slider and member pointers are captured by value, because the array s belongs to
        // this function and is gone by the time a callback runs.
        s.slider->onValueChange = [this, slider = s.slider, field = s.field]
        {
            const double value = slider->getValue();
            editSelectedScene ([field, value] (corvel::Escena& scene) { scene.*field = value; });
        };
    }

    // A field writes into its scene only what the user typed there: a
    // field left alone never overwrites the scene.
    summaryEditor.onCommit = [this]
    {
        // A field the user left alone returns here, so merely visiting it never rewrites the
        // scene.
        if (! summaryEditor.changedByUser())
            return;
        const auto text = summaryEditor.getText().toStdString();
        editSelectedScene ([text] (corvel::Escena& s) { s.resumen = text; });
        summaryEditor.markCommitted();
    };
    charactersEditor.setTextToShowWhenEmpty (tr ("el principal primero, separados por comas"), juce::Colour (0xff808080));
    charactersEditor.setTooltip (tr ("Como mucho tres. Cada uno tiene su tema, que vuelve cada vez que aparece."));
    charactersEditor.onCommit = [this]
    {
        if (! charactersEditor.changedByUser())
            return;
        // applyCharactersText splits the text, trims it and keeps at most three names; the raw
        // text is not stored.
        applyCharactersText();
        charactersEditor.markCommitted();
    };
    placeEditor.onCommit = [this]
    {
        if (! placeEditor.changedByUser())
            return;
        auto text = placeEditor.getText().trim().toStdString();
        // Text made only of blanks and marks is cleared, so such a place is stored as an empty
        // string.
        if (! corvel::hasVisibleText (text))
            text.clear(); // a place of only blanks and marks is no place
        editSelectedScene ([text] (corvel::Escena& s) { s.lugar = text; });
        placeEditor.markCommitted();
    };
    ambienceEditor.onCommit = [this]
    {
        if (! ambienceEditor.changedByUser())
            return;
        // Unlike the place field, the ambience text is only trimmed; it is never checked for
        // visible characters.
        const auto text = ambienceEditor.getText().trim().toStdString();
        editSelectedScene ([text] (corvel::Escena& s) { s.ambiente = text; });
        ambienceEditor.markCommitted();
    };

    // The group frames first: their translucent fill would veil what lies under them.
    juce::Component* const children[] = {
        &scenesGroup, &sceneGroup, &paragraphsGroup, &titleLabel, &hintLabel, &doneButton, &mergeButton, &splitButton,
        &scenesList, &paragraphsList, &startLabel, &sceneInfoLabel, &summaryLabel, &recipeLabel, &tensionLabel,
        &moodLabel, &agitationLabel, &rhythmLabel, &modeLabel, &charactersLabel, &placeLabel, &ambienceLabel,
        &startBox, &recipeBox, &rhythmBox, &modeBox, &tensionSlider, &moodSlider, &agitationSlider,
        &summaryEditor, &charactersEditor, &placeEditor, &ambienceEditor,
    };
    // Children added later are drawn on top, which is why the groups come first in the array: this
    // keeps their fill under the other controls.
    for (auto* child : children)
        addAndMakeVisible (child);
}

void EditorEscenas::paint (juce::Graphics& g)
{
    // A fully opaque fill hides the chapter view that the panel covers.
    g.fillAll (panelColour);
}

void EditorEscenas::resized()
{
    auto area = getLocalBounds().reduced (10);
    // The clamps stop the width and height going negative when the panel is smaller than its
    // 10-pixel margins.
    area.setSize (std::max (0, area.getWidth()), std::max (0, area.getHeight()));
    const int width = area.getWidth();

    auto header = area.removeFromTop (std::min (area.getHeight(), 28));
    // The button takes a quarter of the width, up to 120 pixels. A width of 600 gives 120; a width
    // of 400 gives 100.
    doneButton.setBounds (header.removeFromRight (std::min (width / 4, 120)));
    header.removeFromRight (8);
    // After the button and an 8-pixel gap, the title takes a third of what remains, up to 170
    // pixels; the hint fills the rest.
    titleLabel.setBounds (header.removeFromLeft (std::min (header.getWidth() / 3, 170)));
    hintLabel.setBounds (header);

    area.removeFromTop (std::min (area.getHeight(), 6));
    auto body = area;

    // The scene list takes 32 percent of the width, clamped to 150..300 and never more than the
    // whole width. For example, 700 gives 224, 400 gives 150 and 1200 gives 300.
    scenesGroup.setBounds (body.removeFromLeft (std::min (width, std::clamp (width * 32 / 100, 150, 300))));
    {
        auto inside = groupContent (scenesGroup);
        mergeButton.setBounds (inside.removeFromBottom (std::min (inside.getHeight(), 26)));
        inside.removeFromBottom (std::min (inside.getHeight(), 6));
        scenesList.setBounds (inside);
    }

    body.removeFromLeft (std::min (body.getWidth(), 8));
    // The scene group takes two thirds of the body, up to 282 pixels. A body of 500 gives 282; a
    // body of 360 gives 240.
    const int sceneHeight = std::min ({ body.getHeight(), body.getHeight() * 2 / 3, 282 });
    sceneGroup.setBounds (body.removeFromTop (sceneHeight));
    body.removeFromTop (std::min (body.getHeight(), 6));
    paragraphsGroup.setBounds (body);

    layoutSceneFields (groupContent (sceneGroup));

    auto inside = groupContent (paragraphsGroup);
    auto buttonRow = inside.removeFromBottom (std::min (inside.getHeight(), 26));
    // The split button keeps its natural place on the left of its row and is at most 260 pixels
    // wide.
    splitButton.setBounds (buttonRow.removeFromLeft (std::min (buttonRow.getWidth(), 260)));
    inside.removeFromBottom (std::min (inside.getHeight(), 6));
    paragraphsList.setBounds (inside);
}

void EditorEscenas::layoutSceneFields (juce::Rectangle<int> area)
{
    // Each row takes a 28-pixel slice and keeps a 24-pixel control at its top. Near the bottom of
    // the area a row shrinks to whatever is left.
    const auto nextRow = [&area]
    {
        auto row = area.removeFromTop (std::min (area.getHeight(), fieldRow));
        return row.withHeight (std::min (row.getHeight(), controlHeight));
    };

    {
        auto row = nextRow();
        placeCaption (startLabel, row, captionWidth);
        // The start box takes half of what follows the caption, up to 100 pixels; after an 8-pixel
        // gap the info label takes the rest.
        startBox.setBounds (row.removeFromLeft (std::min (row.getWidth() / 2, 100)));
        row.removeFromLeft (std::min (row.getWidth(), 8));
        sceneInfoLabel.setBounds (row);
    }
    const std::pair<juce::Label*, juce::Component*> fullRows[] = {
        { &summaryLabel, &summaryEditor }, { &recipeLabel, &recipeBox }, { &tensionLabel, &tensionSlider },
        { &moodLabel, &moodSlider }, { &agitationLabel, &agitationSlider },
    };
    for (const auto& [caption, control] : fullRows)
    {
        auto row = nextRow();
        placeCaption (*caption, row, captionWidth);
        control->setBounds (row);
    }

    // Two captioned controls side by side: the left one up to 6 pixels
    // before the middle, the right caption a third of its half at most.
    const auto splitRow = [] (juce::Rectangle<int> row, juce::Label& leftCaption, juce::Component& left,
                              juce::Label& rightCaption, juce::Component& right)
    {
        // For a 400-pixel row: half is 200, the left caption is 84, the left control is 116 - 6 =
        // 110, the right caption is min(70, 66) = 66 and the right control is 134.
        const int half = row.getWidth() / 2;
        auto leftPart = row.removeFromLeft (half);
        leftCaption.setBounds (leftPart.removeFromLeft (std::clamp (half - 6, 0, captionWidth)));
        left.setBounds (leftPart.withTrimmedRight (std::min (leftPart.getWidth(), 6)));
        rightCaption.setBounds (row.removeFromLeft (std::min (70, row.getWidth() / 3)));
        right.setBounds (row);
    };
    splitRow (nextRow(), rhythmLabel, rhythmBox, modeLabel, modeBox);
    {
        auto row = nextRow();
        placeCaption (charactersLabel, row, captionWidth);
        charactersEditor.setBounds (row);
    }
    splitRow (nextRow(), placeLabel, placeEditor, ambienceLabel, ambienceEditor);
}
