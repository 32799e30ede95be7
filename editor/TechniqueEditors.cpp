// The export view's instrument editors: the techniques' keyswitch notes (or a
// percussion part's stroke notes), the technique spans by bar, and the
// percussion map's warnings.
//
// A commit arrives from a callback of one of the rows' own widgets. The rows
// are rebuilt from a posted message, never inside that callback, so the
// widget that called is still alive when its callback returns.

#include "editor/BounceView.h"

#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "engine/NoteNames.h"
#include "engine/PercussionMap.h"
#include "export/KeyswitchMapFile.h"
#include "language/Translation.h"

#include <algorithm>

namespace
{
    constexpr int firstDefaultKey = 12; ///< C-1: "Poner C-1…E-1" gives notes 12, 13, 14, …

    /** The entry of a drum's stroke in the percussion map. */
    size_t mapEntry (int part, int stroke) { return (size_t) ((part - firstPercussionPart) * numStrokes + stroke); }
}

// For a percussion part each stroke becomes a row holding its note from the processor's map. For
// any other part the part's technique list is copied under the state lock, so the widgets are then
// built without holding it.
void MelvaneEditor::BounceView::rebuildTechniqueRows()
{
    const int part = shownPart();
    const bool percussion = part >= firstPercussionPart;

    std::vector<TechniqueKey> entries;
    if (percussion)
    {
        const auto map = processor->getPercussionMap();
        for (int s = 0; s < numStrokes; ++s)
            entries.push_back ({ percussionStrokeName (s), map[mapEntry (part, s)] });
    }
    else
    {
        const StateLock lock (processor->stateLock);
        entries = processor->bounce.bounceTechs[(size_t) part];
    }

    // While refreshing is true, commitTechniqueNote returns at once, so nothing written into the
    // editors during the rebuild is committed. Each focus-lost callback is dropped before the rows
    // are destroyed, so a focus change while an editor is being torn down cannot commit from it.
    const juce::ScopedValueSetter<bool> writing (refreshing, true);
    for (auto& row : techniqueRows)
        row->noteEditor.onFocusLost = nullptr;
    techniqueRows.clear();

    const auto tip = percussion ? tr ("Nota de este golpe en tu librería, como en Cubase (C3 = 60): C1, F#1, Db2... Es la que lleva el MIDI exportado. Vacío = la nota por defecto")
                                : tr ("Tecla que activa esta técnica en tu librería, como en Cubase (C3 = 60): C-2, C#-1, C1... Vacío = sin keyswitch");
    for (size_t i = 0; i < entries.size(); ++i)
    {
        auto row = std::make_unique<TechniqueRow>();
        row->nameEditor.setReadOnly (true);
        row->nameEditor.setFont (juce::Font (12.0f));
        row->nameEditor.setText (tr (entries[i].name.toRawUTF8()), false);
        row->noteEditor.setFont (juce::Font (12.0f));
        row->noteEditor.setJustification (juce::Justification::centred);
        row->noteEditor.setText (noteName (entries[i].note), false);
        row->noteEditor.setTooltip (tip);
        // The row is captured by index, not by pointer; commitTechniqueNote checks that index
        // against the current rows before using it.
        const int r = (int) i;
        row->noteEditor.onReturnKey = [this, r] { commitTechniqueNote (r); };
        row->noteEditor.onFocusLost = [this, r] { commitTechniqueNote (r); };
        addAndMakeVisible (row->nameEditor);
        addAndMakeVisible (row->noteEditor);
        techniqueRows.push_back (std::move (row));
    }

    techniquesGroup.setText (percussion ? tr ("Golpes y su nota") : tr ("Técnicas y sus teclas"));
    defaultKeysButton.setEnabled (! percussion);
    resized();
}

// Melodic parts write the technique's keyswitch note directly under the lock. Percussion parts
// check the edited map for a shared stroke note first and only then write it. Both paths skip the
// undo step when the parsed note equals the stored one.
void MelvaneEditor::BounceView::commitTechniqueNote (int row)
{
    if (refreshing || row < 0 || row >= (int) techniqueRows.size())
        return;
    auto& editor = techniqueRows[(size_t) row]->noteEditor;
    const int part = shownPart();

    if (part < firstPercussionPart)
    {
        {
            const StateLock lock (processor->stateLock);
            auto& list = processor->bounce.bounceTechs[(size_t) part];
            if ((size_t) row >= list.size())
                return;
            // The editor is rewritten with the name of the parsed note, so whatever was typed is
            // shown in the form noteName gives back.
            const int note = parseNoteNameText (editor.getText());
            editor.setText (noteName (note), false);
            if (note == list[(size_t) row].note)
                return;
            // The undo step is pushed before the note is written, under the same lock, so undoing
            // it brings back the previous note.
            processor->pushUndoStep (tr ("keyswitch"), true);
            list[(size_t) row].note = note;
        }
        rebuildSummary();
        return;
    }

    if (row >= numStrokes)
        return;
    auto map = processor->getPercussionMap();
    int note = parseNoteNameText (editor.getText());
    // A negative parse, which covers an empty field as the tooltip promises, falls back to this
    // stroke's note in the default map.
    if (note < 0)
        note = defaultPercussionMap()[mapEntry (part, row)];
    editor.setText (noteName (note), false);
    if (note == map[mapEntry (part, row)])
        return;

    map[mapEntry (part, row)] = note;
    // The whole edited map is checked, not just this drum. When the pair found is not the one this
    // edit made, the refusal message names the older pair instead. In both refused cases the map
    // is not written, and the posted rebuild then puts the stored note back in the editor.
    if (const auto shared = findSharedStrokeNote (map))
    {
        // The processor keeps two strokes of one drum apart (moving the
        // generated notes onto a shared note would merge them for good), so
        // the change is refused here, before an undo step is spent on it.
        if (shared->drum == part - firstPercussionPart && (shared->firstStroke == row || shared->secondStroke == row))
        {
            const int other = shared->firstStroke == row ? shared->secondStroke : shared->firstStroke;
            statusLabel.setText (tr ("«") + tr (percussionStrokeName (other))
                                     + tr ("» ya tiene esa nota: cada golpe de un tambor necesita la suya."),
                                 juce::dontSendNotification);
        }
        else
        {
            // A pair of an older project still shares a note; it has to be parted first.
            statusLabel.setText (tr (percussionDrumName (shared->drum)) + ": " + tr ("«")
                                     + tr (percussionStrokeName (shared->firstStroke)) + tr ("» y «")
                                     + tr (percussionStrokeName (shared->secondStroke)) + tr ("» están en la misma nota (")
                                     + noteName (shared->note) + tr ("): en la librería sonarán igual.\n").trimEnd(),
                                 juce::dontSendNotification);
        }
    }
    else
    {
        // The undo step and the new map are written under one lock, so the undo step always holds
        // the map from before this change.
        const StateLock lock (processor->stateLock);
        processor->pushUndoStep (tr ("nota de percusión"), true);
        processor->setPercussionMap (map);
    }

    // The rebuild is posted because this runs inside the note editor's own callback. Rows,
    // warnings and summary are rebuilt together, since a new note can change all three.
    postRebuild ([] (BounceView& view) { view.rebuildTechniqueRows(); view.updateMapWarnings(); view.rebuildSummary(); });
}

// Technique i gets note 12 + i, capped at 127. For example, the third technique gets 14, and every
// technique from index 115 on gets 127. This runs from a button outside the rows, so the rows can
// be rebuilt at once rather than posted.
void MelvaneEditor::BounceView::setDefaultKeys()
{
    const int part = shownPart();
    if (part >= firstPercussionPart)
        return;
    {
        const StateLock lock (processor->stateLock);
        processor->pushUndoStep (tr ("mapa de keyswitches"), true);
        auto& list = processor->bounce.bounceTechs[(size_t) part];
        for (size_t i = 0; i < list.size(); ++i)
            list[i].note = juce::jmin (127, firstDefaultKey + (int) i);
    }
    rebuildTechniqueRows();
    rebuildSummary();
}

// The techniques are read even for percussion, but spans are read only for melodic parts, so a
// percussion part shows no span rows and only the map warnings.
void MelvaneEditor::BounceView::rebuildSpanRows()
{
    const int part = shownPart();
    const bool percussion = part >= firstPercussionPart;

    std::vector<TechniqueKey> techniques;
    std::vector<TechniqueSpan> spans;
    {
        const StateLock lock (processor->stateLock);
        techniques = processor->bounce.bounceTechs[(size_t) part];
        if (! percussion)
            spans = processor->bounce.bounceSpans[(size_t) part];
    }

    const juce::ScopedValueSetter<bool> writing (refreshing, true);
    for (auto& row : spanRows)
        row->barEditor.onFocusLost = nullptr;
    spanRows.clear();

    // Only the local copy is sorted, so stored spans keep their order. Rows are matched back to
    // stored spans by value through findStoredSpan, not by position. The sort is stable, so spans
    // starting at the same bar keep their stored order.
    std::stable_sort (spans.begin(), spans.end(), [] (const TechniqueSpan& a, const TechniqueSpan& b) { return a.fromBar < b.fromBar; });
    // Only the first maxShownSpans spans by starting bar get rows; any later spans are kept but
    // not shown.
    if (spans.size() > (size_t) maxShownSpans)
        spans.resize ((size_t) maxShownSpans);

    for (const auto& span : spans)
    {
        auto row = std::make_unique<SpanRow>();
        row->shown = span;
        row->barEditor.setFont (juce::Font (12.0f));
        row->barEditor.setJustification (juce::Justification::centred);
        // Bars are shown counting from 1, so a span with fromBar 0 shows "1".
        row->barEditor.setText (juce::String (span.fromBar + 1), false);
        row->barEditor.setTooltip (tr ("Compás de la obra desde el que empieza esta técnica"));
        for (size_t t = 0; t < techniques.size(); ++t)
            row->techniqueBox.addItem (tr (techniques[t].name.toRawUTF8()), (int) t + 1);
        row->techniqueBox.setSelectedId (span.technique, juce::dontSendNotification);
        row->techniqueBox.setTooltip (tr ("La técnica que suena desde ese compás"));
        row->removeButton.setButtonText (juce::String::fromUTF8 ("✖"));
        row->removeButton.setTooltip (tr ("Quita este tramo"));

        // The raw pointer is only compared against the current rows in postSpanRowAction. A row
        // that a rebuild has replaced matches nothing, so its callback does nothing.
        auto* raw = row.get();
        row->barEditor.onReturnKey = [this, raw] { postSpanRowAction (raw, false); };
        row->barEditor.onFocusLost = [this, raw] { postSpanRowAction (raw, false); };
        row->techniqueBox.onChange = [this, raw] { postSpanRowAction (raw, false); };
        row->removeButton.onClick = [this, raw] { postSpanRowAction (raw, true); };
        addAndMakeVisible (row->barEditor);
        addAndMakeVisible (row->techniqueBox);
        addAndMakeVisible (row->removeButton);
        spanRows.push_back (std::move (row));
    }

    spansGroup.setText (percussion ? tr ("Mapa de percusión") : tr ("Dónde se usa, por compás"));
    addSpanButton.setVisible (! percussion);
    mapWarningsLabel.setVisible (percussion);
    resized();
}

// The row's current index is looked up by pointer at call time, because a rebuild renumbers the
// rows.
void MelvaneEditor::BounceView::postSpanRowAction (SpanRow* row, bool remove)
{
    if (refreshing)
        return;
    for (size_t i = 0; i < spanRows.size(); ++i)
        if (spanRows[i].get() == row)
        {
            if (remove)
                removeSpan ((int) i);
            else
                commitSpan ((int) i);
            return;
        }
}

int MelvaneEditor::BounceView::findStoredSpan (const TechniqueSpan& shown) const
{
    const StateLock lock (processor->stateLock);
    const auto& spans = processor->bounce.bounceSpans[(size_t) shownPart()];
    for (size_t i = 0; i < spans.size(); ++i)
        if (spans[i] == shown)
            return (int) i;
    return -1;
}

// Edits go to the first stored span equal to what the row shows, found while holding the lock. The
// row's index is not used for this, since rows are sorted and may be cut short.
void MelvaneEditor::BounceView::commitSpan (int rowIndex)
{
    if (refreshing || rowIndex < 0 || rowIndex >= (int) spanRows.size() || isPercussionShown())
        return;
    auto& row = *spanRows[(size_t) rowIndex];
    {
        const StateLock lock (processor->stateLock);
        const int stored = findStoredSpan (row.shown);
        if (stored < 0)
            return; // the span went away meanwhile (an undo, a loaded map)

        // The typed bar is turned back into a count from 0 and clamped at 0. For example, "9"
        // becomes fromBar 8, and text that is not a number reads as 0 and becomes bar 0. No
        // selection gives technique 0.
        const TechniqueSpan edited { juce::jmax (row.barEditor.getText().trim().getIntValue() - 1, 0),
                                     juce::jmax (row.techniqueBox.getSelectedId(), 0) };
        if (edited == row.shown)
            return;
        processor->pushUndoStep (tr ("tramo de técnica"), true);
        // The write goes to the stored index found above, not to rowIndex.
        processor->bounce.bounceSpans[(size_t) shownPart()][(size_t) stored] = edited;
        // Until the posted rebuild replaces it, the row stands for the span it now shows.
        row.shown = edited;
    }

    postRebuild ([] (BounceView& view) { view.rebuildSpanRows(); view.rebuildSummary(); });
}

// The refreshing check is done by postSpanRowAction, which is the caller from the row's button.
void MelvaneEditor::BounceView::removeSpan (int rowIndex)
{
    if (rowIndex < 0 || rowIndex >= (int) spanRows.size() || isPercussionShown())
        return;
    auto& row = *spanRows[(size_t) rowIndex];
    {
        const StateLock lock (processor->stateLock);
        const int stored = findStoredSpan (row.shown);
        if (stored < 0)
            return;
        processor->pushUndoStep (tr ("quitar tramo"), true);
        auto& spans = processor->bounce.bounceSpans[(size_t) shownPart()];
        spans.erase (spans.begin() + stored);
        // A second press before the rebuild must not take another equal span.
        row.shown = { -1, -1 };
    }

    postRebuild ([] (BounceView& view) { view.rebuildSpanRows(); view.rebuildSummary(); });
}

// The new span starts 4 bars after the last span in stored order (bar 0 when there is none) and
// uses item id 2. For example, if the last stored span starts at bar 8, the new one starts at bar
// 12, even if an earlier entry starts later.
void MelvaneEditor::BounceView::addSpan()
{
    const int part = shownPart();
    if (part >= firstPercussionPart)
        return;
    {
        const StateLock lock (processor->stateLock);
        processor->pushUndoStep (tr ("añadir tramo"), true);
        auto& spans = processor->bounce.bounceSpans[(size_t) part];
        spans.push_back ({ spans.empty() ? 0 : spans.back().fromBar + 4, 2 });
    }
    rebuildSpanRows();
    rebuildSummary();
}

// The map, the repair count and the unreadable flag are copied under the lock in one step, so the
// text is built from a single consistent state.
void MelvaneEditor::BounceView::updateMapWarnings()
{
    const int part = shownPart();
    juce::String text;
    int32_t repairs;
    bool unreadable;
    PercussionMap map;
    {
        const StateLock lock (processor->stateLock);
        map = processor->percussionMap;
        repairs = processor->percussionMapRepairs;
        unreadable = processor->percussionMapUnreadable;
    }

    if (part >= firstPercussionPart)
    {
        // Each pair of this drum's strokes is compared once, and every pair that shares a note
        // adds its own line.
        for (int i = 0; i < numStrokes; ++i)
            for (int j = i + 1; j < numStrokes; ++j)
                if (map[mapEntry (part, i)] == map[mapEntry (part, j)])
                    text << tr ("«") << tr (percussionStrokeName (i)) << tr ("» y «") << tr (percussionStrokeName (j))
                         << tr ("» están en la misma nota (") << noteName (map[mapEntry (part, i)])
                         << tr ("): en la librería sonarán igual.\n");
        text << tr ("Estas notas son las de tu librería y van en el MIDI exportado. Dentro del plugin, la percusión suena con Sonatina, cada golpe en su sonido.\n")
             << tr ("El redoble es una sola nota larga: su duración es la del redoble.\n");
    }
    // These last two notices are added for any shown part, melodic or percussion.
    if (unreadable)
        text << tr ("El mapa guardado en el proyecto no se pudo leer: se está usando el de por defecto.\n");
    if (repairs > 0)
        text << tr ("Se ha tenido que corregir el mapa ") << (int) repairs << tr (" vez/veces por una nota fuera del rango MIDI.\n");

    mapWarningsLabel.setText (text, juce::dontSendNotification);
}

// The rebuild runs later on the message thread, after the calling callback has returned. The
// SafePointer makes it do nothing if the view has been deleted by then. A plain function pointer
// is taken, so only captureless lambdas can be passed.
void MelvaneEditor::BounceView::postRebuild (void (*rebuild) (BounceView&))
{
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<BounceView> (this), rebuild]
    {
        if (safe != nullptr)
            rebuild (*safe);
    });
}
