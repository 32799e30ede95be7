/*
 * Lays out the label's text with word wrapping and draws that same layout, so the height heightFor
 * reports matches what paint draws.
 */
#include "meter/WrappingLabel.h"

#include <cmath>

juce::TextLayout WrappingLabel::layoutFor (int width) const
{
    juce::AttributedString text;
    text.setText (getText());
    text.setFont (getFont());
    text.setColour (findColour (juce::Label::textColourId));
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    // The side borders are taken off the width, which is kept at 1 pixel or more, so even a very
    // narrow label still gets a layout.
    layout.createLayout (text, static_cast<float> (juce::jmax (1, width - getBorderSize().getLeftAndRight())));
    return layout;
}

int WrappingLabel::heightFor (int width) const
{
    // A fractional height is rounded up (37.2 becomes 38) before the top and bottom border is
    // added.
    return static_cast<int> (std::ceil (layoutFor (width).getHeight())) + getBorderSize().getTopAndBottom();
}

void WrappingLabel::paint (juce::Graphics& g)
{
    g.fillAll (findColour (juce::Label::backgroundColourId));
    const auto area = getBorderSize().subtractedFrom (getLocalBounds()).toFloat();
    layoutFor (getWidth()).draw (g, area);
}
