#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A label whose text wraps at word boundaries over as many lines as it
    takes, never shortened with an ellipsis (a plain label fits a long text
    into the fewest lines its width suggests and cuts what is left). For
    messages that grow with the user's data; its owner gives it the height
    that textHeight() asks for. The "wrapsText" property marks it. */
class WrappingLabel : public juce::Label
{
public:
    WrappingLabel();

    /** Height the whole text needs at a width, border included, px. */
    int textHeight (int width) const;

    void paint (juce::Graphics&) override;

private:
    juce::GlyphArrangement arrange (float width) const;
};
