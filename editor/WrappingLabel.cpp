#include "editor/WrappingLabel.h"

WrappingLabel::WrappingLabel()
{
    getProperties().set ("wrapsText", true);
}

juce::GlyphArrangement WrappingLabel::arrange (float width) const
{
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (getFont(), getText(), 0.0f, getFont().getAscent(), width, getJustificationType());
    return glyphs;
}

int WrappingLabel::textHeight (int width) const
{
    const auto border = getBorderSize();
    const int textWidth = width - border.getLeftAndRight();
    if (getText().trim().isEmpty() || textWidth <= 0)
        return 0;
    const auto box = arrange ((float) textWidth).getBoundingBox (0, -1, true);
    return (int) std::ceil (juce::jmax (box.getBottom(), getFont().getHeight())) + 2 + border.getTopAndBottom();
}

void WrappingLabel::paint (juce::Graphics& g)
{
    g.fillAll (findColour (backgroundColourId));
    if (isBeingEdited())
        return;
    const auto area = getBorderSize().subtractedFrom (getLocalBounds());
    auto glyphs = arrange ((float) area.getWidth());
    glyphs.moveRangeOfGlyphs (0, -1, (float) area.getX(), (float) area.getY());
    const float alpha = isEnabled() ? 1.0f : 0.5f;
    g.setColour (findColour (textColourId).withMultipliedAlpha (alpha));
    glyphs.draw (g);
}
