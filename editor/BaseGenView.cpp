/*
 * Shows the base-melody generator's settings beside an editable piano roll of the base melody, and
 * sends each change to the processor. Combo boxes and sliders write through store, which also
 * refreshes the editor's undo button. The metre box, the Generate button and roll edits call the
 * processor directly, and roll edits push an undo step under the state lock. Processor fields are
 * copied into locals under the lock, and controls are set without notifications, so showing a
 * value never writes it back. A 100 ms timer copies the transport's play state and position into
 * the roll.
 */
#include "editor/BaseGenView.h"

#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "editor/MelvaneLookAndFeel.h"
#include "engine/Scales.h"
#include "language/Translation.h"

namespace
{
    // Tonic 0 to 11 indexes this table; the box ids are index + 1 because a selected id of 0 means
    // nothing is selected.
    const char* const tonicNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Numerator and denominator pairs, in the order the metre box lists them.
    constexpr int metres[][2] = { { 2, 4 }, { 3, 4 }, { 4, 4 }, { 5, 4 }, { 6, 8 }, { 7, 8 }, { 9, 8 }, { 12, 8 }, { 2, 2 }, { 3, 2 } };
    constexpr int previewVelocity = 95;

    using Setting = MelvaneProcessor::GeneratorSetting;
}

MelvaneEditor::BaseGenView::BaseGenView (MelvaneProcessor& owner)
    : processor (&owner)
{
    // The controls are filled and wired before the timer starts and before refresh reads the
    // melody.
    buildControls();
    wireRoll();
    startTimer (100);

    // Every child is added once, here; a control left out of this list would never be shown.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &pitchGroup, &tonicBox, &scaleBox, &tonicLabel, &scaleLabel,
             &phrasingGroup, &phraseBox, &densityBox, &phraseLabel, &densityLabel, &metreLabel, &metreBox,
             &characterGroup, &randomnessSlider, &stepsSlider, &randomnessLabel, &stepsLabel,
             &generateButton, &statusLabel, &hintLabel, &previewGroup, &pianoRoll })
        addAndMakeVisible (c);

    refresh();
}

MelvaneEditor::BaseGenView::~BaseGenView()
{
    // Stops the timer before the members go, so no callback reaches a roll that is being
    // destroyed.
    stopTimer();
}

void MelvaneEditor::BaseGenView::buildControls()
{
    auto text = [] (juce::Label& l, const char* t) { l.setText (tr (t), juce::dontSendNotification); };
    text (randomnessLabel, "Aleatoriedad");
    text (stepsLabel, "Grados / saltos");
    text (tonicLabel, "Tónica");
    text (scaleLabel, "Escala / modo");
    text (phraseLabel, "Frase");
    text (densityLabel, "Densidad rítmica");
    text (statusLabel, "Elige los parámetros y pulsa Generar base");
    text (hintLabel, "Notas verdes: clic para crear, arrastra el borde derecho para alargar, clic derecho para borrar");
    text (metreLabel, "Compás");
    // The tooltip repeats the status text so a text cut off by the label is still readable. Each
    // later status change sets both.
    statusLabel.setTooltip (statusLabel.getText());
    hintLabel.setMinimumHorizontalScale (0.5f);

    pitchGroup.setText (tr ("Altura y escala"));
    phrasingGroup.setText (tr ("Fraseo y ritmo"));
    characterGroup.setText (tr ("Carácter"));
    previewGroup.setText (tr ("Vista previa"));

    // Ids 1 to 12 stand for tonics 0 to 11. readControls adds the same 1 and the handlers below
    // take it away.
    for (int i = 0; i < 12; ++i)
        tonicBox.addItem (tonicNames[i], i + 1);
    const auto scales = scaleNames();
    for (size_t i = 0; i < scales.size(); ++i)
        scaleBox.addItem (scales[i], (int) i + 1);
    // Phrase ids are the bar counts themselves, and density ids run from 1 to 3.
    phraseBox.addItem (tr ("2 compases"), 2);
    phraseBox.addItem (tr ("4 compases"), 4);
    phraseBox.addItem (tr ("8 compases"), 8);
    densityBox.addItem (tr ("Poca"), 1);
    densityBox.addItem (tr ("Media"), 2);
    densityBox.addItem (tr ("Mucha"), 3);
    for (const auto& m : metres)
        metreBox.addItem (juce::String (m[0]) + "/" + juce::String (m[1]), metreId (m[0], m[1]));

    tonicBox.setTooltip (tr ("Tónica de la melodía que se genera"));
    scaleBox.setTooltip (tr ("Escala o modo de la melodía que se genera"));
    phraseBox.setTooltip (tr ("Compases de la frase que se genera"));
    densityBox.setTooltip (tr ("Cuántas notas caben en cada compás"));
    metreBox.setTooltip (tr ("Compás de la melodía base; cambiarlo reagrupa sus compases"));

    for (auto* s : { &randomnessSlider, &stepsSlider })
    {
        s->setRange (0.0, 1.0, 0.01);
        s->setSliderStyle (juce::Slider::LinearHorizontal);
        s->setTextBoxStyle (juce::Slider::TextBoxRight, false, 50, 22);
        s->setTextBoxIsEditable (true);
    }
    randomnessSlider.setTooltip (tr ("Más alto: elecciones más sorprendentes"));
    stepsSlider.setTooltip (tr ("Más alto: más grados seguidos; más bajo: más saltos"));

    generateButton.setButtonText (tr ("Generar base"));
    generateButton.setTooltip (tr ("Sustituye la melodía base por una nueva, generada con estos ajustes"));
    markPrimaryButton (generateButton);

    // Runs before the handlers below are attached, so showing the stored settings can't store them
    // again.
    readControls();

    // Each handler removes the 1 added to the id, so tonic id 1 stores tonic 0.
    tonicBox.onChange = [this] { store (Setting::tonic, tonicBox.getSelectedId() - 1); };
    scaleBox.onChange = [this] { store (Setting::scale, scaleBox.getSelectedId() - 1); };
    // Phrase and density ids are stored as they are: phrase as 2, 4 or 8 bars, and density as 1 to
    // 3.
    phraseBox.onChange = [this] { store (Setting::phraseBars, phraseBox.getSelectedId()); };
    densityBox.onChange = [this] { store (Setting::density, densityBox.getSelectedId()); };
    // A metre change goes through the processor's melody instead of store, because it regroups the
    // base melody's bars.
    metreBox.onChange = [this] { metreChosen(); };
    // The slider's text box commits a typed value on Return or focus loss.
    randomnessSlider.onValueChange = [this] { store (Setting::randomness, randomnessSlider.getValue()); };
    // The handler fires for each step of a drag, and each value is stored.
    stepsSlider.onValueChange = [this] { store (Setting::stepsToLeaps, stepsSlider.getValue()); };
    generateButton.onClick = [this] { generateBase(); };
}

void MelvaneEditor::BaseGenView::store (MelvaneProcessor::GeneratorSetting which, double value)
{
    // After every setting change the undo button is refreshed, so it matches the history.
    processor->setGeneratorSetting (which, value);
    undoStepsChanged();
}

void MelvaneEditor::BaseGenView::undoStepsChanged()
{
    // The editor is found through the parent chain. Until the view has such a parent, nothing is
    // updated.
    if (auto* editor = findParentComponentOfClass<MelvaneEditor>())
        editor->updateUndoButton();
}

void MelvaneEditor::BaseGenView::readControls()
{
    int tonic, scale, phrase, density, numerator, denominator;
    double randomness, steps;
    {
        // All values are copied under one hold of the lock, and the controls are set only after it
        // is released.
        const StateLock lock (processor->stateLock);
        tonic = processor->genTonic;
        scale = processor->genScale;
        phrase = processor->genPhraseBars;
        density = processor->genDensity;
        randomness = processor->genRandomness;
        steps = processor->genStepsToLeaps;
        numerator = processor->baseMelody.timeNumerator;
        denominator = processor->baseMelody.timeDenominator;
    }
    tonicBox.setSelectedId (tonic + 1, juce::dontSendNotification);
    scaleBox.setSelectedId (scale + 1, juce::dontSendNotification);
    phraseBox.setSelectedId (phrase, juce::dontSendNotification);
    densityBox.setSelectedId (density, juce::dontSendNotification);
    const int metre = metreId (numerator, denominator);
    // A metre outside the list (11/8 from a project) shows no item.
    metreBox.setSelectedId (metreBox.indexOfItemId (metre) >= 0 ? metre : 0, juce::dontSendNotification);
    randomnessSlider.setValue (randomness, juce::dontSendNotification);
    stepsSlider.setValue (steps, juce::dontSendNotification);
}

void MelvaneEditor::BaseGenView::wireRoll()
{
    // The roll passes each edit as a change to apply to a note list. applyEdit applies it and
    // returns the result, which the roll then shows.
    pianoRoll.applyEdit = [this] (const MidiRoll::NoteChange& change) { return applyEdit (change); };
    pianoRoll.onNotesChanged = [this] { showMelodySummary(); };
    pianoRoll.filesForDrag = [this] (juce::StringArray& files)
    {
        // The export runs before the lock is taken, and the path is read under it. A failed export
        // gives no files to drag.
        if (! processor->exportBaseMelodyMidi())
            return false;
        const StateLock lock (processor->stateLock);
        files.add (processor->lastBaseMelodyMidiPath.getFullPathName());
        return true;
    };
    pianoRoll.onPlay = [this] { playBaseMelody(); };
    pianoRoll.onPause = [this] { processor->pausePlayback(); };
    pianoRoll.onStop = [this] { processor->stopPlayback(); };
    pianoRoll.onNotePreview = [this] (int pitch) { processor->previewNote (pitch, previewVelocity, 0); };
    pianoRoll.onSeek = [this] (int tick) { processor->seekPlayback (tick); };
}

std::vector<ScoreNote> MelvaneEditor::BaseGenView::applyEdit (const MidiRoll::NoteChange& change)
{
    // One hold of the lock for the step and the edit; the edits of one
    // gesture (a drag sends many) merge into one step.
    const StateLock lock (processor->stateLock);
    processor->pushUndoStep (tr ("melodía base"), true);
    processor->endChapterHold();
    change (processor->baseMelody.notes);
    // The notes are copied while the lock is still held, so the roll gets the list exactly as this
    // edit left it.
    return processor->baseMelody.notes;
}

void MelvaneEditor::BaseGenView::refresh()
{
    readControls();
    std::vector<ScoreNote> notes;
    int ppq, beats;
    {
        const StateLock lock (processor->stateLock);
        notes = processor->baseMelody.notes;
        ppq = processor->baseMelody.ppq;
        beats = processor->baseMelody.beats;
    }
    // The copy lets the roll be filled outside the lock. The selection is cleared because an old
    // note index may no longer point to the same note.
    pianoRoll.editNotes (notes, ppq, beats);
    pianoRoll.selectedNote = -1;
    pianoRoll.fitPitchRange();
    pianoRoll.repaint();
}

juce::String MelvaneEditor::BaseGenView::melodySizeText()
{
    int notes, bars;
    {
        const StateLock lock (processor->stateLock);
        notes = (int) processor->baseMelody.notes.size();
        bars = processor->baseMelody.bars;
    }
    return tr ("Base: ") + juce::String (notes) + tr (" notas, ") + juce::String (bars) + tr (" compases");
}

void MelvaneEditor::BaseGenView::generateBase()
{
    MelodyGenSettings settings;
    settings.tonic = tonicBox.getSelectedId() - 1;
    settings.scale = scaleBox.getSelectedId() - 1;
    const int phrase = phraseBox.getSelectedId();
    // Any id other than 2 or 8, including 0 when nothing is selected, is taken as 4 bars.
    settings.bars = phrase == 2 || phrase == 8 ? phrase : 4;
    settings.randomness = randomnessSlider.getValue();
    settings.stepPreference = stepsSlider.getValue();
    // The box stores its id (1 to 3) as the setting, but the generator here gets id - 1 (0 to 2).
    settings.density = densityBox.getSelectedId() - 1;
    settings.style = 2;
    // With no item shown (a metre outside the list) the melody keeps its own metre.
    if (const int metre = metreBox.getSelectedId(); metre != 0)
    {
        // The id is split back into its parts: 608 gives 6 and 8, and 1208 gives 12 and 8.
        settings.timeNumerator = metre / 100;
        settings.timeDenominator = metre % 100;
    }
    else
    {
        // The lock is held only long to read the melody's own metre.
        const StateLock lock (processor->stateLock);
        settings.timeNumerator = processor->baseMelody.timeNumerator;
        settings.timeDenominator = processor->baseMelody.timeDenominator;
    }

    if (! processor->generateBaseMelody (settings))
    {
        // On failure only the status changes; the undo button and the melody callback are left
        // alone.
        statusLabel.setText (tr ("Fallo al generar"), juce::dontSendNotification);
        statusLabel.setTooltip (statusLabel.getText());
        return;
    }
    // This roll and the listen tab's follow the new melody through the
    // processor's notification.
    statusLabel.setText (melodySizeText(), juce::dontSendNotification);
    statusLabel.setTooltip (statusLabel.getText());
    undoStepsChanged();
    if (onMelodyChanged)
        onMelodyChanged();
}

void MelvaneEditor::BaseGenView::showMelodySummary()
{
    // The bar count is updated before the summary reads it, so the status reflects the melody
    // after the edit.
    processor->updateMelodyBarCount();
    statusLabel.setText (melodySizeText(), juce::dontSendNotification);
    statusLabel.setTooltip (statusLabel.getText());
    pianoRoll.repaint();
    undoStepsChanged();
    if (onMelodyChanged)
        onMelodyChanged();
}

void MelvaneEditor::BaseGenView::metreChosen()
{
    const int id = metreBox.getSelectedId();
    // With no item selected there is no metre to apply, so nothing changes.
    if (id == 0)
        return;
    processor->setBaseMelodyMetre (id / 100, id % 100);
    statusLabel.setText (melodySizeText(), juce::dontSendNotification);
    statusLabel.setTooltip (statusLabel.getText());
    undoStepsChanged();
    if (onMelodyChanged)
        onMelodyChanged();
}

void MelvaneEditor::BaseGenView::playBaseMelody()
{
    // While paused, Play resumes from the paused position instead of starting again from the
    // cursor.
    if (processor->transport.paused.load())
    {
        processor->resumePlayback();
        return;
    }
    std::vector<ScoreNote> notes;
    int ppq, tempo;
    {
        const StateLock lock (processor->stateLock);
        notes = processor->baseMelody.notes;
        ppq = processor->baseMelody.ppq;
        tempo = processor->tempo;
    }
    // Playback gets its own copy of the notes, moved in, and starts at the roll's cursor tick.
    processor->startPlayback (std::move (notes), ppq, tempo, pianoRoll.cursorTick);
}

void MelvaneEditor::BaseGenView::timerCallback()
{
    // A pause counts as running, so the Play button stays lit while paused.
    const bool running = processor->transport.playing.load() || processor->transport.paused.load();
    pianoRoll.getPlayButton().setToggleState (running, juce::dontSendNotification);
    pianoRoll.repaint();
    // -1 while stopped hides the playhead; the position is only written when it changes.
    const int position = running ? (int) processor->transport.position.load() : -1;
    if (position != pianoRoll.playPosition)
    {
        pianoRoll.playPosition = position;
        pianoRoll.repaint();
    }
}

void MelvaneEditor::BaseGenView::resized()
{
    auto area = getLocalBounds().reduced (10);
    // These checks keep a view smaller than the 10 px margins from passing negative sizes to the
    // rows below.
    if (area.getWidth() < 1) area.setWidth (0);
    if (area.getHeight() < 1) area.setHeight (0);

    // Each row takes at most what is left, then its gap, so in a short view the later rows get
    // zero height instead of a negative one.
    auto row = [&area] (int height, int gap)
    {
        auto r = area.removeFromTop (juce::jmin (height, area.getHeight()));
        area.removeFromTop (juce::jmin (gap, area.getHeight()));
        return r;
    };
    // Leaves 10 px at each side, 24 px at the top for the group's title and 8 px at the bottom: a
    // 300 × 80 group gives 280 × 48.
    auto inside = [] (juce::Rectangle<int> group)
    {
        return juce::Rectangle<int> (group.getX() + 10, group.getY() + 24,
                                     juce::jmax (0, group.getWidth() - 20), juce::jmax (0, group.getHeight() - 32));
    };
    auto take = [] (juce::Rectangle<int>& r, int height) { return r.removeFromTop (juce::jmin (height, r.getHeight())); };

    // The fixed rows and gaps take 364 px, so in a 600 px view the preview gets 600 - 20 - 364 =
    // 216 px.
    const auto pitch = row (80, 6);
    const auto phrasing = row (80, 6);
    const auto character = row (100, 6);
    generateButton.setBounds (row (32, 6));
    statusLabel.setBounds (row (22, 4));
    hintLabel.setBounds (row (18, 4));
    const auto preview = area;

    pitchGroup.setBounds (pitch);
    phrasingGroup.setBounds (phrasing);
    characterGroup.setBounds (character);
    previewGroup.setBounds (preview);

    {
        auto c = inside (pitch);
        auto labels = take (c, 14);
        take (c, 4);
        auto controls = take (c, 26);
        // The tonic label and box take 96 px each, and the scale label and box get the rest of the
        // width.
        tonicLabel.setBounds (labels.removeFromLeft (juce::jmin (96, labels.getWidth())));
        scaleLabel.setBounds (labels);
        tonicBox.setBounds (controls.removeFromLeft (juce::jmin (96, controls.getWidth())));
        controls.removeFromLeft (juce::jmin (8, controls.getWidth()));
        scaleBox.setBounds (controls);
    }
    {
        auto c = inside (phrasing);
        // The three columns are a third of the inner width each, with 4 px gaps, and the last one
        // takes what is left: a width of 300 gives 100, 100 and 92.
        const int third = c.getWidth() / 3;
        auto columns = [&] (juce::Rectangle<int> r, juce::Component& a, juce::Component& b, juce::Component& d)
        {
            a.setBounds (r.removeFromLeft (juce::jmin (third, r.getWidth())));
            r.removeFromLeft (juce::jmin (4, r.getWidth()));
            b.setBounds (r.removeFromLeft (juce::jmin (third, r.getWidth())));
            r.removeFromLeft (juce::jmin (4, r.getWidth()));
            d.setBounds (r);
        };
        columns (take (c, 14), phraseLabel, densityLabel, metreLabel);
        take (c, 4);
        columns (take (c, 26), phraseBox, densityBox, metreBox);
    }
    {
        auto c = inside (character);
        auto line = [] (juce::Rectangle<int> r, juce::Label& label, juce::Slider& slider)
        {
            // Labels take 110 px, then a 6 px gap, and the slider gets the rest of the row.
            label.setBounds (r.removeFromLeft (juce::jmin (110, r.getWidth())));
            r.removeFromLeft (juce::jmin (6, r.getWidth()));
            slider.setBounds (r);
        };
        line (take (c, 30), randomnessLabel, randomnessSlider);
        take (c, 4);
        line (take (c, 30), stepsLabel, stepsSlider);
    }
    // The roll fills the inside of the preview group, which takes all the height left over.
    pianoRoll.setBounds (inside (preview));
}
