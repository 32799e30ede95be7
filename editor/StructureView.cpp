/*
 * Builds and drives the editor tab where the piece's sections are edited: one SectionRow of
 * widgets per section inside a scrolling list, with apply, revert, add and help buttons below.
 * refresh rebuilds every row from the processor's editable structure and shows each row's chords
 * from the last report only when the generated form still has the same section names. Value edits
 * go through editSection, which runs the change inside processor->editStructure; changes to bars,
 * order or count also post a refresh, so rows are rebuilt after the clicked widget's callback has
 * returned. Processor fields are copied under StateLock before use, and rebuildKeyChoices,
 * updateSummary and showResult keep the key boxes, summary line and result line in step with each
 * edit.
 */
#include "editor/StructureView.h"

#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "editor/ChapterHoldTexts.h"
#include "editor/MelvaneLookAndFeel.h"
#include "engine/Arithmetic.h"
#include "engine/PartTable.h"
#include "engine/Styles.h"
#include "engine/Timeline.h"
#include "language/Translation.h"

namespace
{
    const juce::Colour gold (0xffc9a227);
    const juce::Colour chordsColour (0xfff5ebd7);
    const juce::Colour placeholderColour (0xff8a8370);

    // A metre's combo id is its index + 2; id 1 is auto, stored as 0/0.
    constexpr int metreChoices[][2] = { { 2, 4 }, { 3, 4 }, { 4, 4 }, { 5, 4 }, { 6, 4 }, { 7, 4 }, { 2, 2 },
                                        { 3, 2 }, { 3, 8 }, { 6, 8 }, { 7, 8 }, { 9, 8 }, { 12, 8 } };
    constexpr int numMetreChoices = (int) std::size (metreChoices);
    // Bounds for the minus and plus buttons.
    constexpr int minBars = 1, maxBars = 64;

    // Styles a second-line label, right-justified so it sits against the box that follows it.
    void smallLabel (juce::Label& label, const char* text)
    {
        label.setText (tr (text), juce::dontSendNotification);
        label.setFont (juce::Font (12.0f));
        label.setJustificationType (juce::Justification::centredRight);
        label.setColour (juce::Label::textColourId, gold);
        label.setMinimumHorizontalScale (0.7f);
    }

    /** Whether the last generation used this structure's sections, by name. */
    bool sameSectionNames (const Form& a, const Form& b)
    {
        // Only the count and the names, in order, are compared; every other field may differ.
        if (a.sections.size() != b.sections.size())
            return false;
        for (size_t i = 0; i < a.sections.size(); ++i)
            if (a.sections[i].name != b.sections[i].name)
                return false;
        return true;
    }
}

MelvaneEditor::StructureView::StructureView (MelvaneProcessor& owner)
    : processor (&owner)
{
    sectionsGroup.setText (tr ("Secciones"));
    helpGroup.setText (tr ("Cómo funciona"));
    viewport.setComponentID ("listaSecciones");
    // The list is a member of this view, so the viewport is told not to delete it.
    viewport.setViewedComponent (&lista, false);
    // Only a vertical scroll bar; rows are always laid out to the viewport's width.
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (8);

    applyButton.setButtonText (tr ("Aplicar y orquestar"));
    applyButton.setTooltip (tr ("Usa esta estructura y genera la obra con ella"));
    markPrimaryButton (applyButton);
    revertButton.setButtonText (tr ("Volver a la forma predefinida"));
    revertButton.setTooltip (tr ("Descarta los cambios y recupera la forma del género elegido"));
    addButton.setButtonText (tr ("Añadir sección"));
    addButton.setTooltip (tr ("Añade al final una sección de 8 compases"));
    helpButton.setButtonText (tr ("Mostrar ayuda"));
    helpButton.setTooltip (tr ("Explica cada columna de la tabla"));
    summaryLabel.setJustificationType (juce::Justification::centredLeft);
    summaryLabel.setMinimumHorizontalScale (0.6f);
    // Two lines of 11 px: a failure names its reason whole.
    resultLabel.setJustificationType (juce::Justification::centredLeft);
    resultLabel.setMinimumHorizontalScale (0.7f);
    resultLabel.setFont (juce::Font (11.0f));
    resultLabel.setBorderSize ({ 0, 2, 0, 2 });
    resultLabel.setColour (juce::Label::textColourId, gold);
    // Added hidden; showResult shows it only while it has text.
    addChildComponent (resultLabel);
    helpEditor.setReadOnly (true);
    helpEditor.setMultiLine (true, true);
    // The help lines up its columns with spaces: a fixed-width font. DejaVu
    // Sans Mono has no "⧉", so the duplicate sign is shown as the nearest sign it has.
    helpEditor.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
    helpEditor.setText (helpText().replace (juce::String::fromUTF8 ("⧉"), juce::String::fromUTF8 ("❐")), false);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &sectionsGroup, &helpGroup, &applyButton, &revertButton, &addButton, &summaryLabel, &helpEditor, &helpButton, &viewport })
        addAndMakeVisible (c);
    // Help stays hidden until toggleHelp.
    helpGroup.setVisible (false);
    helpEditor.setVisible (false);

    const std::pair<juce::Label*, std::pair<const char*, const char*>> headers[] = {
        { &hdrName, { "hdrName", "Sección" } },   { &hdrBars, { "hdrBars", "Compases" } },
        { &hdrMeter, { "hdrMeter", "compás" } },  { &hdrTempo, { "hdrTempo", "Tempo" } },
        { &hdrKey, { "hdrKey", "Tonalidad" } },   { &hdrLevel, { "hdrLevel", "Nivel" } },
        { &hdrDyn, { "hdrDyn", "Dinámica" } },    { &hdrTransp, { "hdrTransp", "Transp." } },
        { &hdrSolo, { "hdrSolo", "Solista" } },
    };
    for (const auto& [label, idAndText] : headers)
    {
        label->setComponentID (idAndText.first);
        // The metre column is the narrowest: its header takes the short name
        // of the metre ("compás", "meter"), capitalised.
        const auto text = tr (idAndText.second);
        // Only the first character is upper-cased, so the rest of the translation keeps its case.
        label->setText (text.substring (0, 1).toUpperCase() + text.substring (1), juce::dontSendNotification);
        label->setFont (juce::Font (12.0f, juce::Font::bold));
        label->setColour (juce::Label::textColourId, gold);
        label->setMinimumHorizontalScale (0.7f);
        // The bars header is centred to match the centred bar count under it.
        label->setJustificationType (label == &hdrBars ? juce::Justification::centred : juce::Justification::centredLeft);
        addAndMakeVisible (label);
    }

    applyButton.onClick = [this] { applyStructure(); };
    revertButton.onClick = [this] { revertStructure(); };
    addButton.onClick = [this] { addSection(); };
    helpButton.onClick = [this] { toggleHelp(); };

    // Builds the rows and lays everything out.
    refresh();
}

MelvaneEditor::StructureView::~StructureView()
{
    // The rows, whose widgets are children of lista, are destroyed here, before any member is
    // destroyed.
    rows.clear();
}

void MelvaneEditor::StructureView::refresh()
{
    // Destroys the previous rows and their widgets before new ones are built.
    rows.clear();

    const Form structure = processor->getEditableStructure();
    Form current;
    juce::String report;
    {
        const StateLock lock (processor->stateLock);
        current = processor->currentForm;
        report = processor->report;
    }

    auto chords = parseChordLines (report);
    // Chords are used only when the report has one line per generated section and the generated
    // form has the structure's names. Equal sizes then make chords[i] match structure section i;
    // otherwise every row shows the placeholder.
    if (chords.size() != current.sections.size() || ! sameSectionNames (current, structure))
        chords.clear();

    for (size_t i = 0; i < structure.sections.size(); ++i)
    {
        auto row = std::make_unique<SectionRow>();
        // The index is how editSection finds this row's section in the form at edit time.
        row->index = (int) i;
        buildRow (*row, structure.sections[i], chords.empty() ? nullptr : &chords[i]);
        wireRow (*row);
        for (juce::Component* c : std::initializer_list<juce::Component*> {
                 &row->nameLabel, &row->barsLabel, &row->levelLabel, &row->dynLabel, &row->transpLabel, &row->soloLabel,
                 &row->levelBox, &row->transpBox, &row->soloBox, &row->keyBox, &row->dynBox, &row->chordsLabel,
                 &row->tempoBox, &row->meterBox, &row->lessButton, &row->moreButton, &row->upButton, &row->downButton,
                 &row->duplicateButton, &row->deleteButton })
            lista.addAndMakeVisible (c);
        rows.push_back (std::move (row));
    }

    rebuildKeyChoices();
    updateSummary();
    followResult();
    // Layout comes last, after the new rows exist and the result line's visibility has settled.
    resized();
}

// Keeps the result line truthful. It clears an earlier outcome once the structure is no longer
// applied, or once the piece it described has changed. When no outcome is shown, it shows the note
// from chapter_hold instead.
void MelvaneEditor::StructureView::followResult()
{
    Form current;
    bool applied;
    {
        const StateLock lock (processor->stateLock);
        current = processor->currentForm;
        applied = processor->structureApplied;
    }
    const auto shownText = resultLabel.getText();
    if (shownText.isNotEmpty() && shownText != holdNote && (! applied || (resultIsPiece && current != resultPiece)))
        showResult ({});

    // holdNote is remembered, so the next call recognises the note as its own and replaces it. An
    // empty chapter gives an empty note, which hides the line.
    if (resultLabel.getText().isEmpty() || resultLabel.getText() == holdNote)
    {
        const auto chapter = chapter_hold::holdingChapter (*processor);
        holdNote = chapter.isEmpty() ? juce::String() : chapter_hold::generateNote (chapter);
        showResult (holdNote);
    }
}

// Fills one row's widgets from a section, and from its chord line when there is one. The key box
// is filled later, by rebuildKeyChoices.
void MelvaneEditor::StructureView::buildRow (SectionRow& row, const Section& s, const ChordLine* chords)
{
    row.nameLabel.setComponentID ("nameSeccion");
    row.nameLabel.setText (sectionNameText (s.name), juce::dontSendNotification);
    row.nameLabel.setTooltip (tr ("Doble clic para cambiar el nombre"));
    row.nameLabel.setFont (juce::Font (15.0f, juce::Font::bold));
    row.nameLabel.setJustificationType (juce::Justification::centredLeft);
    row.nameLabel.setMinimumHorizontalScale (0.5f); // a long name in the narrowest window still shows whole
    // Edited on double click only; leaving the field keeps what was typed.
    row.nameLabel.setEditable (false, true, false);

    row.barsLabel.setComponentID ("lblBars");
    row.barsLabel.setText (juce::String (s.bars), juce::dontSendNotification);
    row.barsLabel.setTooltip (tr ("Compases de la sección"));
    row.barsLabel.setJustificationType (juce::Justification::centred);

    row.levelLabel.setComponentID ("lblLevel");
    row.dynLabel.setComponentID ("lblDyn");
    row.transpLabel.setComponentID ("lblTransp");
    row.soloLabel.setComponentID ("lblSolo");
    smallLabel (row.levelLabel, "Nivel");
    smallLabel (row.dynLabel, "Dinámica");
    smallLabel (row.transpLabel, "Transp.");
    smallLabel (row.soloLabel, "Solista");

    row.chordsLabel.setComponentID ("acordes");
    row.chordsLabel.setFont (juce::Font (14.0f));
    row.chordsLabel.setJustificationType (juce::Justification::centredLeft);
    row.chordsLabel.setMinimumHorizontalScale (0.6f);
    if (chords != nullptr && chords->chords.isNotEmpty())
    {
        // The note appears only when the report gave a real bar count that differs from the
        // section's current bars; a count of 0 adds nothing.
        const auto note = chords->bars >= 1 && chords->bars != s.bars
            ? " (" + juce::String (chords->bars) + tr (" compases en la obra") + ")" : juce::String();
        row.chordsText = tr ("Acordes") + note + ":  " + compressChords (chords->chords);
        // The tooltip keeps the full, uncompressed chord list.
        row.chordsLabel.setTooltip (chords->chords);
        row.chordsLabel.setColour (juce::Label::textColourId, chordsColour);
    }
    else
    {
        row.chordsText = tr ("Acordes: se ven al pulsar «Aplicar y orquestar»");
        row.chordsLabel.setColour (juce::Label::textColourId, placeholderColour);
    }
    row.chordsLabel.setText (row.chordsText, juce::dontSendNotification);

    const std::pair<juce::TextButton*, std::pair<const char*, const char*>> buttons[] = {
        { &row.lessButton, { "-", "Un compás menos" } },        { &row.moreButton, { "+", "Un compás más" } },
        { &row.upButton, { "↑", "Subir la sección" } },         { &row.downButton, { "↓", "Bajar la sección" } },
        { &row.duplicateButton, { "⧉", "Duplicar la sección" } }, { &row.deleteButton, { "✕", "Eliminar la sección" } },
    };
    for (const auto& [button, textAndTip] : buttons)
    {
        button->setButtonText (juce::String::fromUTF8 (textAndTip.first));
        // Joined into one strip: the narrower end indents leave a one-sign
        // label room in the narrowest window.
        button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
        button->setTooltip (tr (textAndTip.second));
    }

    row.levelBox.setComponentID ("intensity");
    row.levelBox.addItem (tr ("calma"), 1);
    row.levelBox.addItem ("base", 2);
    row.levelBox.addItem ("tutti", 3);
    // Levels 0..2 map to ids 1..3; wireRow maps back with id - 1, clamped.
    row.levelBox.setSelectedId (s.dynamicLevel + 1, juce::dontSendNotification);
    row.levelBox.setTooltip (tr ("Cuántas familias entran: calma, base o tutti"));

    row.transpBox.setComponentID ("transp");
    for (int offset = -12; offset <= 12; offset += 2)
        row.transpBox.addItem (offset > 0 ? "+" + juce::String (offset) : juce::String (offset), offset + 13);
    // Offsets map to ids offset + 13, so -12 is id 1 and +12 is id 25.
    row.transpBox.setSelectedId (s.keyOffset + 13, juce::dontSendNotification);
    row.transpBox.setTooltip (tr ("Semitonos sobre la tonalidad de la obra"));

    row.soloBox.setComponentID ("solo");
    row.soloBox.addItem ("tutti", 1);
    for (int part = 0; part < numParts; ++part)
        row.soloBox.addItem (partDisplayName (part), part + 2);
    // Id 1 is tutti (soloPart -1); part p is id p + 2.
    row.soloBox.setSelectedId (s.soloPart + 2, juce::dontSendNotification);
    row.soloBox.setTooltip (tr ("Un instrumento solista en la sección; tutti para ninguno"));

    row.dynBox.setComponentID ("dyn");
    const auto dynamics = dynamicLevelNames();
    for (size_t i = 0; i < dynamics.size(); ++i)
        row.dynBox.addItem (dynamics[i], (int) i + 1);
    row.dynBox.setSelectedId (s.energy + 1, juce::dontSendNotification);
    row.dynBox.setTooltip (tr ("Dinámica de la sección, o auto para seguir el arco de la forma"));

    row.tempoBox.setComponentID ("tempo");
    row.tempoBox.addItem ("auto", 1);
    // Tempo choices are 50 to 180 in steps of 10. A section tempo not in that list is appended, so
    // it can be shown: 72 becomes the fifteenth choice, id 16. Tempo 0 leaves auto, id 1,
    // selected.
    for (int bpm = 50; bpm <= 180; bpm += 10)
        row.tempoChoices.push_back (bpm);
    if (s.tempo > 0 && std::find (row.tempoChoices.begin(), row.tempoChoices.end(), s.tempo) == row.tempoChoices.end())
        row.tempoChoices.push_back (s.tempo);
    int tempoId = 1;
    for (size_t i = 0; i < row.tempoChoices.size(); ++i)
    {
        row.tempoBox.addItem (juce::String (row.tempoChoices[i]) + " bpm", (int) i + 2);
        if (row.tempoChoices[i] == s.tempo)
            tempoId = (int) i + 2;
    }
    row.tempoBox.setSelectedId (tempoId, juce::dontSendNotification);
    row.tempoBox.setTooltip (tr ("Tempo de la sección, o auto para el arco del género"));

    row.meterBox.setComponentID ("meter");
    row.meterBox.addItem ("auto", 1);
    // A metre that is not listed, including 0/0, selects auto.
    int meterId = 1;
    for (int i = 0; i < numMetreChoices; ++i)
    {
        row.meterBox.addItem (juce::String (metreChoices[i][0]) + "/" + juce::String (metreChoices[i][1]), i + 2);
        if (metreChoices[i][0] == s.timeNumerator && metreChoices[i][1] == s.timeDenominator)
            meterId = i + 2;
    }
    row.meterBox.setSelectedId (meterId, juce::dontSendNotification);
    row.meterBox.setTooltip (tr ("Compás de la sección, o auto para el de la obra"));

    row.keyBox.setComponentID ("tonalidad");
    row.keyBox.setTooltip (tr ("Tonalidad de la sección: la de la obra con el transporte, en el modo de la obra, en el paralelo o en auto"));
}

// Applies change to the row's section as one undoable step labelled label. It returns whether
// anything changed, and on a change updates the undo button, clears the result line and refreshes
// the summary.
bool MelvaneEditor::StructureView::editSection (const SectionRow& row, const char* label,
                                                const std::function<bool (std::vector<Section>&, size_t)>& change)
{
    const int index = row.index;
    const bool changed = processor->editStructure (tr (label), [index, &change] (Form& form)
    {
        // The index is checked against the form as it is at edit time; out of range, nothing is
        // changed or recorded.
        if (index < 0 || (size_t) index >= form.sections.size())
            return false;
        return change (form.sections, (size_t) index);
    });
    if (changed)
    {
        undoStepsChanged();
        showResult ({}); // what the last apply did no longer describes this structure
        updateSummary(); // bars, tempo and metre all change the length it shows
    }
    return changed;
}

void MelvaneEditor::StructureView::undoStepsChanged()
{
    if (auto* editor = findParentComponentOfClass<MelvaneEditor>())
        editor->updateUndoButton();
}

// Connects each widget of a row to its edit. Callbacks hold a raw pointer to the row, whose
// widgets, and so whose callbacks, are destroyed together with it.
void MelvaneEditor::StructureView::wireRow (SectionRow& row)
{
    SectionRow* r = &row;
    auto set = [this, r] (const char* label, std::function<void (Section&)> write)
    {
        // Value edits always report a change.
        editSection (*r, label, [write] (std::vector<Section>& sections, size_t i) { write (sections[i]); return true; });
    };
    // Structural changes rebuild every row: posted, so no widget is deleted
    // inside its own callback, and skipped once the view is gone.
    auto structural = [this] (bool changed)
    {
        if (changed)
            juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<StructureView> (this)]
            {
                if (safe != nullptr) safe->refresh();
            });
    };

    // The typed name is captured when the edit fires.
    row.nameLabel.onTextChange = [set, r] { set ("nombre de sección", [text = r->nameLabel.getText().toStdString()] (Section& s) { s.name = text; }); };
    row.levelBox.onChange = [set, r] { set ("nivel", [id = r->levelBox.getSelectedId()] (Section& s) { s.dynamicLevel = juce::jlimit (0, 2, id - 1); }); };
    row.transpBox.onChange = [this, set, r]
    {
        set ("transporte", [id = r->transpBox.getSelectedId()] (Section& s) { s.keyOffset = id - 13; });
        // The transpose changes each key box's tonic, so the key names are rebuilt at once.
        rebuildKeyChoices();
    };
    row.keyBox.onChange = [this, set, r]
    {
        set ("tonalidad", [id = r->keyBox.getSelectedId()] (Section& s) { s.modeChange = juce::jlimit (0, 2, id - 1); });
        // Posted, because rebuildKeyChoices clears and refills this same box, whose onChange is
        // still running.
        postKeyChoices();
    };
    row.soloBox.onChange = [set, r] { set ("solista", [id = r->soloBox.getSelectedId()] (Section& s) { s.soloPart = id - 2; }); };
    row.dynBox.onChange = [set, r] { set ("dinámica", [id = r->dynBox.getSelectedId()] (Section& s) { s.energy = id - 1; }); };
    row.tempoBox.onChange = [set, r]
    {
        const int id = r->tempoBox.getSelectedId();
        // Auto, or an id past the stored choices, gives tempo 0.
        const int bpm = id >= 2 && id <= (int) r->tempoChoices.size() + 1 ? r->tempoChoices[(size_t) id - 2] : 0;
        set ("tempo", [bpm] (Section& s) { s.tempo = bpm; });
    };
    row.meterBox.onChange = [set, r]
    {
        const int id = r->meterBox.getSelectedId();
        const bool listed = id >= 2 && id <= numMetreChoices + 1;
        // Auto, or an id past the list, gives 0/0.
        const int numerator = listed ? metreChoices[id - 2][0] : 0, denominator = listed ? metreChoices[id - 2][1] : 0;
        set ("compás", [numerator, denominator] (Section& s) { s.timeNumerator = numerator; s.timeDenominator = denominator; });
    };

    auto bars = [this, r, structural] (int step)
    {
        structural (editSection (*r, "compases", [step] (std::vector<Section>& sections, size_t i)
        {
            sections[i].bars = juce::jlimit (minBars, maxBars, sections[i].bars + step);
            return true;
        }));
    };
    row.lessButton.onClick = [bars] { bars (-1); };
    row.moreButton.onClick = [bars] { bars (1); };

    auto move = [this, r, structural] (int step)
    {
        structural (editSection (*r, "mover sección", [step] (std::vector<Section>& sections, size_t i)
        {
            // Signed arithmetic, so moving the first section up gives -1 rather than a wrapped
            // index. Moving past either end returns false, so nothing is recorded or refreshed.
            const auto other = (int64_t) i + step;
            if (other < 0 || other >= (int64_t) sections.size())
                return false;
            std::swap (sections[i], sections[(size_t) other]);
            return true;
        }));
    };
    row.upButton.onClick = [move] { move (-1); };
    row.downButton.onClick = [move] { move (1); };

    row.duplicateButton.onClick = [this, r, structural]
    {
        structural (editSection (*r, "duplicar sección", [] (std::vector<Section>& sections, size_t i)
        {
            auto copy = sections[i];
            // The copy's name gets an apostrophe, which sectionNameText keeps outside the
            // translation.
            copy.name += "'";
            sections.insert (sections.begin() + (std::ptrdiff_t) i + 1, copy);
            return true;
        }));
    };
    row.deleteButton.onClick = [this, r, structural]
    {
        structural (editSection (*r, "eliminar sección", [] (std::vector<Section>& sections, size_t i)
        {
            // The last remaining section cannot be deleted.
            if (sections.size() < 2)
                return false;
            sections.erase (sections.begin() + (std::ptrdiff_t) i);
            return true;
        }));
    };
}

// Rebuilds the key boxes once the current callback has returned, and skips that if the view has
// been deleted meanwhile.
void MelvaneEditor::StructureView::postKeyChoices()
{
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<StructureView> (this)]
    {
        if (safe != nullptr) safe->rebuildKeyChoices();
    });
}

// Returns the piece's tonic as 0..11: the melody's root if set, else the key detected from its
// notes, else keyUsed, with a negative value taken as 0.
int MelvaneEditor::StructureView::workTonic()
{
    const StateLock lock (processor->stateLock);
    const auto& melody = processor->baseMelody;
    if (melody.root >= 0)
        return floorMod (melody.root, 12);
    if (! melody.notes.empty())
        return floorMod (melody.detectKey(), 12);
    return floorMod (juce::jmax (0, processor->keyUsed), 12);
}

// Refills each row's key box with up to three items: auto, the piece's scale, and, when the scale
// has a contrasting mode, that mode. All are on the section's transposed tonic.
void MelvaneEditor::StructureView::rebuildKeyChoices()
{
    const int tonic = workTonic();
    const Form structure = processor->getEditableStructure();
    Form current;
    std::vector<int32_t> scalesUsed;
    int scale;
    {
        const StateLock lock (processor->stateLock);
        current = processor->currentForm;
        scalesUsed = processor->pieceScales;
        scale = processor->baseMelody.scale;
    }
    const int parallel = contrastingMode (scale);
    const auto count = structure.sections.size();

    // The contrast section: the first of the inner sections that starts
    // between 15 % and 70 % of the piece, is named apart from the first and
    // has no soloist.
    int contrast = -1;
    if (parallel >= 0 && count >= 3)
    {
        int64_t total = 0;
        for (const auto& s : structure.sections)
            total += s.bars;
        // A divisor of 1 for totals under 2 avoids dividing by zero.
        const double divisor = total < 2 ? 1.0 : (double) total;
        int64_t before = structure.sections[0].bars;
        // Only inner sections are tried, and before holds the bars that precede section e. With
        // four sections of 8 bars, section 1 starts at 8 / 32 = 0.25 and becomes the contrast
        // section if its name differs from the first's and it has no soloist.
        for (size_t e = 1; e + 1 < count && contrast < 0; ++e)
        {
            const double share = (double) before / divisor;
            const auto& s = structure.sections[e];
            if (share >= 0.15 && share <= 0.70 && s.name != structure.sections[0].name && s.soloPart < 0)
                contrast = (int) e;
            before += s.bars;
        }
    }
    // When the generated form matches by name and one scale per section is stored, each row's
    // selected item is renamed to the scale the piece actually used.
    const bool sounded = sameSectionNames (current, structure) && scalesUsed.size() == count;

    for (auto& row : rows)
    {
        if (row->index < 0 || (size_t) row->index >= count)
            continue;
        const auto& s = structure.sections[(size_t) row->index];
        const int key = floorMod (tonic + s.keyOffset, 12);
        // Auto means the contrasting mode for the contrast section and the piece's scale for every
        // other section.
        const int automatic = parallel < 0 ? scale : (row->index == contrast ? parallel : scale);

        auto& box = row->keyBox;
        box.clear (juce::dontSendNotification);
        box.addItem (keyText (key, automatic) + " (auto)", 1);
        box.addItem (keyText (key, scale), 2);
        if (parallel >= 0)
            box.addItem (keyText (key, parallel), 3);
        // modeChange 0 selects auto, 1 the piece's scale and 2 the contrasting mode, clamped to
        // the items present. Without a contrasting mode, 2 falls back to id 2.
        const int selected = s.modeChange < 0 ? 1 : juce::jlimit (0, box.getNumItems() - 1, s.modeChange) + 1;
        if (sounded)
            box.changeItemText (selected, keyText (key, scalesUsed[(size_t) row->index]) + (selected == 1 ? " (auto)" : ""));
        box.setSelectedId (selected, juce::dontSendNotification);
    }
}

// Shows the section count, the total bars, the estimated length, the tempo or tempo range played,
// and the piece's key.
void MelvaneEditor::StructureView::updateSummary()
{
    const Form structure = processor->getEditableStructure();
    int style, scale;
    {
        const StateLock lock (processor->stateLock);
        style = processor->style;
        scale = processor->baseMelody.scale;
    }
    int64_t bars = 0;
    for (const auto& s : structure.sections)
        bars += s.bars;
    const int tempo = styleTempo (style);
    // The length is estimated by buildTimeline with the style's mid tempo as the default.
    const double seconds = buildTimeline (structure, tempo, 4, 4, 480, 0, false).seconds;
    const auto whole = (int64_t) seconds;
    // Whole seconds become m:ss; 135 seconds gives 2:15, and 65 gives 1:05 through the zero
    // padding.
    const auto minutes = whole / 60, rest = whole % 60;

    // The tempi the sections play at: a section's own, else the style's.
    int slowest = 0, fastest = 0;
    for (const auto& s : structure.sections)
    {
        const int played = s.tempo > 0 ? s.tempo : tempo;
        // 0 marks "none yet", which is safe because a played tempo is always positive: a section's
        // own or the style's.
        slowest = slowest == 0 ? played : juce::jmin (slowest, played);
        fastest = juce::jmax (fastest, played);
    }
    // With no sections the style tempo is shown. Equal extremes show one value; otherwise the
    // range is shown, slowest first.
    const auto tempoText = slowest == 0 || slowest == fastest ? juce::String (slowest == 0 ? tempo : slowest)
                                                                 : juce::String (slowest) + juce::String::fromUTF8 ("–") + juce::String (fastest);

    summaryLabel.setText (juce::String ((int) structure.sections.size()) + tr (" secciones · ") + juce::String (bars) + tr (" compases · ")
                              + juce::String (minutes) + ":" + (rest < 10 ? "0" : "") + juce::String (rest) + tr (" min a ")
                              + tempoText + " bpm · " + tr ("tonalidad de la obra:") + " " + keyText (workTonic(), scale),
                          juce::dontSendNotification);
    summaryLabel.setTooltip (summaryLabel.getText());
}

// Marks the structure applied and asks the editor to generate; with no handler set, generation
// counts as failed. The rows are refreshed afterwards, so chords from the new report appear, and
// the outcome is shown last, after refresh's followResult has run.
void MelvaneEditor::StructureView::applyStructure()
{
    processor->markStructureApplied();
    undoStepsChanged();
    const bool generated = onGenerateRequest && onGenerateRequest();
    refresh();
    if (onStructureChanged)
        onStructureChanged();

    // The outcome is told here, where the user pressed, not only on the other tab.
    juce::String result;
    if (generated)
    {
        Form used;
        {
            const StateLock lock (processor->stateLock);
            used = processor->currentForm;
        }
        int64_t bars = 0;
        for (const auto& s : used.sections)
            bars += s.bars;
        result = tr ("Estructura aplicada: obra de ") + juce::String ((int) used.sections.size()) + tr (" secciones y ")
               + juce::String (bars) + tr (" compases.");
        // The piece is remembered, so followResult can clear this message once the piece changes.
        resultPiece = used;
        resultIsPiece = true;
    }
    else
    {
        std::string why;
        {
            const StateLock lock (processor->stateLock);
            why = processor->generationFailure;
        }
        resultIsPiece = false;
        result = tr ("Estructura aplicada, pero la obra no se ha generado: ")
               + (why.empty() ? tr ("Faltan notas (mínimo 4)") : tr (why.c_str()));
    }
    showResult (result);
}

// Sets the result line and shows it only while it has text. Layout is redone only when visibility
// flips, because resized reserves its height only while it is visible.
void MelvaneEditor::StructureView::showResult (const juce::String& text)
{
    resultLabel.setText (text, juce::dontSendNotification);
    resultLabel.setTooltip (text);
    if (resultLabel.isVisible() != text.isNotEmpty())
    {
        resultLabel.setVisible (text.isNotEmpty());
        resized();
    }
}

// Clears the result, replaces the structure with the style's predefined form and applies it, then
// rebuilds the rows.
void MelvaneEditor::StructureView::revertStructure()
{
    showResult ({});
    processor->revertToPredefinedForm();
    processor->applyPredefinedForm();
    undoStepsChanged();
    refresh();
    if (onStructureChanged)
        onStructureChanged();
}

void MelvaneEditor::StructureView::addSection()
{
    const bool added = processor->editStructure (tr ("añadir sección"), [] (Form& form)
    {
        Section s;
        // The new section is named from the count after adding, with 8 bars, the middle level, no
        // soloist, and 0 for every field that offers auto.
        s.name = "S" + std::to_string (form.sections.size() + 1);
        s.bars = 8;
        s.keyOffset = 0;
        s.dynamicLevel = 1;
        s.soloPart = -1;
        s.energy = 0;
        s.tempo = 0;
        s.timeNumerator = 0;
        s.timeDenominator = 0;
        s.modeChange = 0;
        form.sections.push_back (s);
        return true;
    });
    if (! added)
        return;
    undoStepsChanged();
    showResult ({});
    refresh();
    // Scrolls to the bottom after refresh has resized the list, so the new row is in view.
    viewport.setViewPosition (0, juce::jmax (0, lista.getHeight() - viewport.getHeight()));
}

void MelvaneEditor::StructureView::toggleHelp()
{
    helpShown = ! helpShown;
    helpButton.setButtonText (tr (helpShown ? "Ocultar ayuda" : "Mostrar ayuda"));
    // resized shows or hides the help panel according to helpShown.
    resized();
}
