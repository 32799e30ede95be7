#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The meter's horizontal level bar: -60..0 LUFS, a green-to-red fill up to
    the current level and a gold mark at the level measured in the
    calibration. Message thread. */
class BarraNivel : public juce::Component,
                   public juce::SettableTooltipClient
{
public:
    float level = -200.0f;  ///< LUFS now
    float mark = -1000.0f;  ///< LUFS of the calibration measurement

    void paint (juce::Graphics& g) override;

    /** x of a level in a bar of this position and width. */
    static float positionOf (float value, float x, float width) noexcept;
};
