#pragma once

#include "editor/MelvaneEditor.h"
#include "editor/MidiRoll.h"
#include "core/MelvaneProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The inner tab "Melodía base": the melody generator's settings, the
    "Generar base" button and a piano roll on the processor's base melody,
    with the built-in player. It keeps no copy of the project: every control
    writes the processor at once (an undo step first) and refresh rebuilds
    the roll from it. Message thread. */
class MelvaneEditor::BaseGenView : public juce::Component,
                                   private juce::Timer
{
public:
    explicit BaseGenView (MelvaneProcessor& owner);
    ~BaseGenView() override;

    /** Called after the base melody changed here; the editor sets it. */
    std::function<void()> onMelodyChanged;

    /** Puts the roll in edit mode on the processor's base melody and reads
        every control back from the processor without notification. */
    void refresh();
    /** "Generar base": a new base melody from the controls' settings. */
    void generateBase();
    /** After a roll edit: recounts the bars and shows the melody's size. */
    void showMelodySummary();

    void resized() override;

    /** Metre box id of a metre: numerator x 100 + denominator. */
    static int metreId (int numerator, int denominator) noexcept { return numerator * 100 + denominator; }

    MelvaneProcessor* processor;
    juce::ComboBox tonicBox, scaleBox, phraseBox, densityBox, metreBox;
    juce::Slider randomnessSlider, stepsSlider;
    juce::Label randomnessLabel, stepsLabel, tonicLabel, scaleLabel, phraseLabel, densityLabel,
                statusLabel, hintLabel, metreLabel;
    juce::GroupComponent pitchGroup, phrasingGroup, characterGroup, previewGroup;
    juce::TextButton generateButton;
    MidiRoll pianoRoll;

private:
    void timerCallback() override;
    void buildControls();
    void wireRoll();
    /** Reads the generator settings and the melody's metre into the controls. */
    void readControls();
    /** Writes one generator setting through the processor. */
    void store (MelvaneProcessor::GeneratorSetting which, double value);
    /** Keeps the header's undo button current after a change made here. */
    void undoStepsChanged();
    void metreChosen();
    void playBaseMelody();
    /** "Base: N notas, B compases" from the processor's melody. */
    juce::String melodySizeText();
    std::vector<ScoreNote> applyEdit (const MidiRoll::NoteChange& change);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BaseGenView)
};
