#pragma once

#include "editor/MelvaneEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class MelvaneProcessor;

/** The "Equilibrio" tab: the calibration MIDI to drag onto the DAW
    template's tracks, every balance track with the live meter that serves
    it (state and level), what it measured, its target and correction, and
    the actions that compute the correction, send it to the meters or reset
    it. The maths and the link with the meters are the processor's; the
    view reads them every 500 ms while it shows and rebuilds its table only
    when the table's text changed. Message thread. */
class EquilibrioView : public juce::Component,
                       private juce::Timer,
                       private juce::TableListBoxModel
{
public:
    /** Drags the calibration file out to the host; see MelvaneEditor::FullDragButton. */
    class BotonArrastrar : public MelvaneEditor::FullDragButton {};

    /** One balance track as the table shows it. */
    struct Row
    {
        juce::String track;
        juce::String colour;         ///< body and brightness correction, empty without one
        int32_t meterState = -1;     ///< -1 no live meter serves the track, else its calibration state 0..5
        float meterLevel = -200.0f;  ///< LUFS, -200 none
        double measured = 0.0;       ///< LUFS
        double target = 0.0;         ///< dB
        double correction = 0.0;     ///< dB
        double highPass = 0.0;       ///< Hz, 0 none
        bool isMeasured = false;
    };

    /** What one plain cell shows: its text, and whether in grey. */
    struct Cell
    {
        juce::String text;
        bool grey = false;
    };

    enum Column { trackColumn = 1, meterColumn, measuredColumn, targetColumn, correctionColumn, highPassColumn, colourColumn };

    explicit EquilibrioView (MelvaneProcessor& owner);
    ~EquilibrioView() override;

    /** Both switches from the processor, then refreshMeters while the tab is shown in its window. */
    void refresh();
    /** Reads the meters and the corrections and rebuilds the rows when the table's text changed. */
    void refreshMeters();

    /** The drag button's file provider: writes the calibration MIDI and
        lists it; false, with the failure in the status line, when it could not be written. */
    bool writeCalibrationMidi (juce::StringArray& files);
    void computeCorrection();
    void sendCorrectionToMeters();
    void resetCorrection();

    /** The text of a cell other than the meter's badge. */
    static Cell cellFor (const Row& row, int columnId);
    /** The meter's state word, in the interface language. */
    static juce::String stateWord (int32_t state);
    /** A value with one decimal and its sign ("+" for values at or above 0). */
    static juce::String signedTenths (double value);

    const std::vector<Row>& getRows() const noexcept { return rows; }

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int columnId, int width, int height, bool selected) override;

    void resized() override;
    void visibilityChanged() override;

    std::vector<Row> rows;
    MelvaneProcessor* processor;
    juce::GroupComponent calibrationGroup, metersGroup;
    juce::Label stepsText;
    BotonArrastrar dragButton;
    juce::TextButton computeButton, sendButton, resetButton;
    juce::ToggleButton cc7Switch, eqSwitch;
    juce::TableListBox table;
    juce::Label statusLine;
    juce::Label countLine;
    juce::String tableSnapshot;

private:
    void timerCallback() override;
    void paintMeterBadge (juce::Graphics&, const Row&, int width, int height);
    void paintCorrectionBar (juce::Graphics&, double correction, int width, int height);
    void setStatus (const juce::String& text);
    /** This view and its parents below the window are visible: the tab is the one shown. */
    bool isShownInWindow() const;
    /** The height the steps text needs at a width, its border included. */
    int stepsHeightFor (int width) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EquilibrioView)
};
