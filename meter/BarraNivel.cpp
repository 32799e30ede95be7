/*
 * Paints a rounded level bar. Its gradient fill, calibration mark and tick labels are all placed
 * by positionOf, which maps -60..0 linearly onto the bar's width.
 */
#include "meter/BarraNivel.h"

float BarraNivel::positionOf (float value, float x, float width) noexcept
{
    // The value is clamped first. In a bar at x 10 with width 200, -30 maps to 10 + 30 * 200 / 60
    // = 110, and -80 maps to 10.
    return x + (juce::jlimit (-60.0f, 0.0f, value) + 60.0f) * width / 60.0f;
}

void BarraNivel::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth();
    const float b = juce::jmin (bounds.getHeight(), 16.0f);
    const juce::Rectangle<float> body (x, y + 2.0f, w, juce::jmax (0.0f, b - 4.0f));

    g.setColour (juce::Colour (0xff0d0f14));
    g.fillRoundedRectangle (body, 3.0f);

    // The default level of -200 and mark of -1000 lie below -60, so neither is drawn until real
    // values arrive.
    if (level > -60.0f)
    {
        juce::ColourGradient gradient (juce::Colour (0xff4f9d5a), x, 0.0f, juce::Colour (0xffd0503c), x + w, 0.0f, false);
        gradient.addColour (0.62, juce::Colour (0xff6fbf73));
        gradient.addColour (0.82, juce::Colour (0xffd9b13b));
        g.setGradientFill (gradient);
        g.fillRoundedRectangle (body.withWidth (positionOf (level, x, w) - x), 3.0f);
    }

    g.setColour (juce::Colour (0xff4a5062));
    g.drawRoundedRectangle (body, 3.0f, 1.0f);

    if (mark > -60.0f)
    {
        g.setColour (juce::Colour (0xffe0b94a));
        g.fillRect (positionOf (mark, x, w) - 1.0f, y, 2.0f, b);
    }

    g.setFont (11.0f);
    for (const int tick : { -48, -36, -24, -12, 0 })
    {
        const float at = positionOf (static_cast<float> (tick), x, w);
        g.setColour (juce::Colour (0xff4a5062));
        g.fillRect (at - 0.5f, body.getBottom(), 1.0f, 3.0f);
        juce::Rectangle<float> box (at - 16.0f, y + b + 2.0f, 32.0f, 12.0f);
        // The 0 label, centred on the right edge, would overflow the bar. Its box is moved back
        // inside and the text is right-justified.
        if (box.getRight() > x + w)
            box.setX (x + w - box.getWidth());
        g.setColour (juce::Colour (0xff8c8f99));
        g.drawText (juce::String (tick), box, tick == 0 ? juce::Justification::centredRight : juce::Justification::centred);
    }
}
