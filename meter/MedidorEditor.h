#pragma once

#include "meter/BarraNivel.h"
#include "meter/WrappingLabel.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

class MedidorProcessor;

/** The meter's window, 440 x 280: what it hears, where its calibration
    stands, what it measured and which correction it applies, and a host
    state it could not read; the user pins the part, trims the gain and
    switches the equaliser. The calibration, connection and state lines
    wrap, and the window grows taller while a message needs more lines, so
    every word of it shows. Talks to the processor through its atomic fields
    and, for the state it could not read, getStateRefusal. Message thread. */
class MedidorEditor : public juce::AudioProcessorEditor,
                      private juce::Timer
{
public:
    explicit MedidorEditor (MedidorProcessor& processor);
    ~MedidorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The refresh, 8 times a second. */
    void timerCallback() override;
    void updateConnectionLine();
    /** Called by both choices when their selection changes. */
    void applyPartChoice();

    /** The translated name of a PartCode's part with " (corto)", " (capa)" or,
        while the calibration file splits, " (largo)" for an orchestral long track. */
    static juce::String partDisplayNameFromBlock (int32_t code, uint32_t headerFlags);

    // The controls, for the tests.
    juce::ComboBox& partChoiceBox() noexcept { return partChoice; }
    juce::ComboBox& trackChoiceBox() noexcept { return trackChoice; }
    juce::Slider& correctionSlider() noexcept { return correction; }
    juce::ToggleButton& ecualizarButton() noexcept { return ecualizar; }
    juce::String levelText() const { return levelLabel.getText(); }
    juce::String calibrationText() const { return calibrationLine.getText(); }
    juce::String connectionText() const { return connectionLine.getText(); }
    juce::String eqSummaryText() const { return eqSummary.getText(); }
    const WrappingLabel& calibrationLabel() const noexcept { return calibrationLine; }
    const WrappingLabel& connectionLabel() const noexcept { return connectionLine; }

    /** The height that shows every message whole: 280, or more. */
    int preferredHeight() const;

private:
    /** Grows or shrinks the window to preferredHeight, or lays it out again. */
    void fitMessages();
    void updateStateNotice();

    MedidorProcessor* processor;
    juce::Label title;
    juce::Label levelLabel;
    WrappingLabel calibrationLine;
    juce::Label correctionLabel;
    WrappingLabel connectionLine;
    WrappingLabel stateNotice;
    juce::Label eqSummary;
    BarraNivel levelBar;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    juce::ToggleButton ecualizar;
    juce::ComboBox partChoice;
    juce::ComboBox trackChoice;
    juce::Slider correction;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MedidorEditor)
};
