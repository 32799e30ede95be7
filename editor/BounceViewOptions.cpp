// The export view's options for all tracks, the note range of the part shown
// and the key map files.

#include "editor/BounceView.h"

#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "engine/NoteNames.h"
#include "engine/PartTable.h"
#include "export/KeyswitchMapFile.h"
#include "export/MidiExportFiles.h"
#include "language/Translation.h"
#include "platform/NamesInFolders.h"

namespace
{
    constexpr int defaultVibratoController = 21; ///< shown when vibrato is off, taken when it goes on with no number
    constexpr int defaultBendRange = 2;          ///< semitones, the usual patch range
    const juce::Colour tableBoundColour (0xff808080);

    /** The text as an integer, 0 when it is no number. */
    int typedNumber (const juce::TextEditor& editor)
    {
        const auto text = editor.getText().trim();
        return text.containsOnly ("0123456789-") && text.isNotEmpty() ? text.getIntValue() : 0;
    }
}

// Connects every option control to the processor's bounce settings. Toggles write at once; each
// number field commits on Return and again on focus loss, so its commit method must accept a
// repeated call with the same value.
void MelvaneEditor::BounceView::wireOptions()
{
    // Each toggle pushes its step before it reads the new value, so every
    // click adds (or merges into) one undo step.
    auto toggleAction = [this] (const char* label, std::function<void()> write)
    {
        return [this, label, write]
        {
            const StateLock lock (processor->stateLock);
            processor->pushUndoStep (tr (label), true);
            write();
            rebuildSummary();
        };
    };
    auto& b = processor->bounce;
    splitToggle.onClick = toggleAction ("dividir por articulación", [this, &b] { b.bounceSplit = splitToggle.getToggleState(); });
    oneChannelToggle.onClick = toggleAction ("un solo canal", [this, &b] { b.bounceOneChannel = oneChannelToggle.getToggleState(); });
    layerToggle.onClick = toggleAction ("capa corta", [this, &b] { b.bounceCapa = layerToggle.getToggleState(); });
    vibratoToggle.onClick = toggleAction ("vibrato", [this, &b]
    {
        const int n = typedNumber (vibratoCcEditor);
        // Off stores 0, and 0 is what showOptions reads as off. When on, the typed number is
        // capped, and a missing number gives the default: "200" stores 127, while "" or "abc"
        // reads as 0 and stores 21.
        b.bounceVibratoCC = ! vibratoToggle.getToggleState() ? 0 : n > 0 ? juce::jmin (n, 127) : defaultVibratoController;
    });
    bendToggle.onClick = toggleAction ("afinación", [this, &b]
    {
        const int n = typedNumber (bendRangeEditor);
        // Same pattern as vibrato, with a cap of 24 semitones: "30" stores 24, and an empty field
        // stores 2.
        b.bounceBendRange = ! bendToggle.getToggleState() ? 0 : n > 0 ? juce::jmin (n, 24) : defaultBendRange;
    });

    // Return and focus loss can both fire for one edit; the commit methods return early when the
    // value has not changed, so the second call pushes no extra undo step.
    auto onCommit = [] (juce::TextEditor& editor, std::function<void()> commit)
    {
        editor.onReturnKey = commit;
        editor.onFocusLost = commit;
    };
    onCommit (vibratoCcEditor, [this] { commitOptionNumber (vibratoCcEditor, &BounceSettings::bounceVibratoCC, 127, "vibrato"); });
    onCommit (bendRangeEditor, [this] { commitOptionNumber (bendRangeEditor, &BounceSettings::bounceBendRange, 24, "afinación"); });
    onCommit (leadEditor, [this] { commitKeyswitchTiming (leadEditor, &BounceSettings::bounceLead); });
    onCommit (lengthEditor, [this] { commitKeyswitchTiming (lengthEditor, &BounceSettings::bounceDur); });
    onCommit (rangeLowEditor, [this] { applyNoteRange (0); });
    onCommit (rangeHighEditor, [this] { applyNoteRange (1); });

    partBox.onChange = [this] { onPartChosen(); };
    defaultKeysButton.onClick = [this] { setDefaultKeys(); };
    addSpanButton.onClick = [this] { addSpan(); };
    writeGuideButton.onClick = [this] { writeGuide(); };

    saveMapButton.onClick = [this]
    {
        // The chooser callback checks that the view still exists. A default-constructed File means
        // nothing was chosen, and that case is ignored.
        juce::Component::SafePointer<BounceView> safe (this);
        launchFileChooser (tr ("Guardar el mapa de teclas"), getOutputFolder().getChildFile ("teclas.txt"), "*.txt",
                           juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                               | juce::FileBrowserComponent::warnAboutOverwriting,
                           [safe] (const juce::File& chosen)
                           {
                               if (safe != nullptr && chosen != juce::File())
                                   safe->saveKeyMap (chosen);
                           });
    };
    loadMapButton.onClick = [this]
    {
        juce::Component::SafePointer<BounceView> safe (this);
        launchFileChooser (tr ("Cargar un mapa de teclas"), getOutputFolder(), "*.txt",
                           juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                           [safe] (const juce::File& chosen)
                           {
                               if (safe != nullptr && chosen != juce::File())
                                   safe->loadKeyMap (chosen);
                           });
    };
}

void MelvaneEditor::BounceView::commitOptionNumber (juce::TextEditor& editor, int32_t BounceSettings::* field,
                                                    int maximum, const char* label)
{
    // Set while showOptions or rebuildRangeEditors write into the fields, so a commit fired by
    // that writing is ignored.
    if (refreshing)
        return;
    const int n = typedNumber (editor);
    {
        const StateLock lock (processor->stateLock);
        // Out of range: refused; the rebuild below puts the stored value back
        // once the editor no longer has the keyboard focus.
        if (n >= 1 && n <= maximum && n != processor->bounce.*field)
        {
            processor->pushUndoStep (tr (label), true);
            processor->bounce.*field = n;
        }
    }
    rebuildSummary();
}

void MelvaneEditor::BounceView::commitKeyswitchTiming (juce::TextEditor& editor, int32_t BounceSettings::* field)
{
    if (refreshing)
        return;
    // Text that is not a number reads as 0 and is clamped up to 1, so "abc" commits 1; anything
    // above maxKeyswitchTicks commits that maximum.
    const int n = juce::jlimit (1, maxKeyswitchTicks, typedNumber (editor));
    {
        const StateLock lock (processor->stateLock);
        if (n == processor->bounce.*field)
        {
            // The clamped value equals the stored one, so nothing is pushed; rewriting the fields
            // still replaces text such as "0" or "abc" with the stored number.
            showOptions();
            return;
        }
        processor->pushUndoStep (tr ("keyswitch: antelación y duración"), true);
        processor->bounce.*field = n;
    }
    rebuildSummary();
}

void MelvaneEditor::BounceView::showOptions()
{
    BounceSettings b;
    {
        const StateLock lock (processor->stateLock);
        // Only a copy is taken under the lock; the controls are then filled from the copy.
        b = processor->bounce;
    }
    // Keeps the commit callbacks inert while the fields are rewritten below.
    const juce::ScopedValueSetter<bool> writing (refreshing, true);
    splitToggle.setToggleState (b.bounceSplit, juce::dontSendNotification);
    oneChannelToggle.setToggleState (b.bounceOneChannel, juce::dontSendNotification);
    layerToggle.setToggleState (b.bounceCapa, juce::dontSendNotification);

    vibratoToggle.setToggleState (b.bounceVibratoCC > 0, juce::dontSendNotification);
    vibratoCcEditor.setEnabled (b.bounceVibratoCC > 0);
    // A field the user is typing into is not overwritten. A disabled option shows its default
    // number so that turning it on starts from something visible.
    if (! vibratoCcEditor.hasKeyboardFocus (false))
        vibratoCcEditor.setText (juce::String (b.bounceVibratoCC > 0 ? b.bounceVibratoCC : defaultVibratoController), false);

    bendToggle.setToggleState (b.bounceBendRange > 0, juce::dontSendNotification);
    bendRangeEditor.setEnabled (b.bounceBendRange > 0);
    if (! bendRangeEditor.hasKeyboardFocus (false))
        bendRangeEditor.setText (juce::String (b.bounceBendRange > 0 ? b.bounceBendRange : defaultBendRange), false);

    leadEditor.setText (juce::String (b.bounceLead), false);
    lengthEditor.setText (juce::String (b.bounceDur), false);
}

void MelvaneEditor::BounceView::rebuildRangeEditors()
{
    const int part = shownPart();
    // Parts from firstPercussionPart on get no range: their fields are disabled, and
    // applyNoteRange refuses them.
    const bool orchestral = part < firstPercussionPart;
    const auto overrides = processor->copyPartRanges();
    const auto table = partNoteRange (part, {});
    // A part with no stored entry counts as {-1, -1}, the same value an emptied field writes, so
    // both bounds follow the table.
    const auto stored = (size_t) part < overrides.size() ? overrides[(size_t) part] : PartRange { -1, -1 };

    const juce::ScopedValueSetter<bool> writing (refreshing, true);
    rangeLabel.setEnabled (orchestral);
    rangeLowEditor.setEnabled (orchestral);
    rangeHighEditor.setEnabled (orchestral);
    rangeLowEditor.setText (noteName (stored.low), false);
    rangeHighEditor.setText (noteName (stored.high), false);
    // The table's bounds appear as grey placeholder text, visible whenever no override is typed.
    rangeLowEditor.setTextToShowWhenEmpty (noteName (table.first), tableBoundColour);
    rangeHighEditor.setTextToShowWhenEmpty (noteName (table.second), tableBoundColour);
}

void MelvaneEditor::BounceView::applyNoteRange (int bound)
{
    const int part = shownPart();
    if (refreshing || part >= firstPercussionPart)
        return;

    // A bound of 0 edits the low field, and any other value edits the high field.
    const auto text = (bound == 0 ? rangeLowEditor : rangeHighEditor).getText().trim();
    {
        const StateLock lock (processor->stateLock);
        auto& ranges = processor->bounce.rangos;
        // The stored list can be shorter than the parts; it is padded to numParts with empty
        // bounds before this part is indexed.
        if (ranges.size() <= (size_t) part)
            ranges.resize ((size_t) numParts, PartRange { -1, -1 });

        const int note = text.isEmpty() ? -1 : parseNoteNameText (text);
        // Text that is not a note is refused; the fields are rebuilt from the stored values and
        // the message stays on the status line.
        if (text.isNotEmpty() && note < 0)
        {
            statusLabel.setText (tr ("«") + text + tr ("» no es una nota: escríbela como en Cubase (C1, F#3, Bb-1)."),
                                 juce::dontSendNotification);
            rebuildRangeEditors();
            return;
        }

        const PartRange stored = ranges[(size_t) part];
        PartRange candidate = stored;
        (bound == 0 ? candidate.low : candidate.high) = note;

        // The candidate is resolved on its own, with every other part empty, so low and high are
        // what partNoteRange makes of it, including a bound left at -1.
        std::vector<PartRange> only ((size_t) numParts, PartRange { -1, -1 });
        only[(size_t) part] = candidate;
        const auto [low, high] = partNoteRange (part, only);
        if (high < low)
        {
            statusLabel.setText (tr ("El rango va al revés: «desde» tiene que ser más grave que «hasta»."), juce::dontSendNotification);
            rebuildRangeEditors();
            return;
        }
        // Nothing changed, so the fields are rewritten from the stored values without an undo
        // step.
        if (candidate.low == stored.low && candidate.high == stored.high)
        {
            rebuildRangeEditors();
            return;
        }

        processor->pushUndoStep (tr ("rango de notas"), true);
        processor->setPartRange (part, candidate);
        // A span of 12 semitones or more counts as at least an octave. For example, C3 to C4 gives
        // 12 and the plain notice, while C3 to B3 gives 11 and the warning.
        statusLabel.setText (high - low > 11 ? tr ("El rango se aplica en la próxima generación y en el MIDI de calibración.")
                                             : tr ("Ojo: el rango es más estrecho que una octava, y lo que no quepa no sonará."),
                             juce::dontSendNotification);
    }
    // Runs after the lock is released, as in the early returns above, so the fields show what was
    // just stored.
    rebuildRangeEditors();
    rebuildSummary();
}

juce::File MelvaneEditor::BounceView::keyMapFileFor (const juce::File& chosen)
{
    // Appended rather than swapped in, so a name with a dot of its own ("Spitfire 1.2") keeps it.
    return chosen.getFileName().endsWithIgnoreCase (".txt") ? chosen : platform::fileBeside (chosen, chosen.getFileName() + ".txt");
}

void MelvaneEditor::BounceView::saveKeyMap (const juce::File& chosen)
{
    const auto file = keyMapFileFor (chosen);
    juce::String failure;
    // saveKeyMapFile fills failure through the pointer, and that reason is shown after the
    // message.
    statusLabel.setText (processor->saveKeyMapFile (file, &failure) ? tr ("Mapa guardado en ") + file.getFullPathName()
                                                                    : tr ("No se ha podido guardar el mapa") + ": " + failure,
                         juce::dontSendNotification);
}

void MelvaneEditor::BounceView::loadKeyMap (const juce::File& file)
{
    const auto result = processor->loadKeyMapFile (file);
    // Only a successful load refreshes the view; the result's message is shown either way.
    if (result.loaded)
        refresh();
    statusLabel.setText (result.message, juce::dontSendNotification);
    // The undo button belongs to the enclosing MelvaneEditor, so it is updated only when the view
    // sits inside one.
    if (auto* editor = findParentComponentOfClass<MelvaneEditor>())
        editor->updateUndoButton();
}
