#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A label whose text wraps at word boundaries onto as many lines as it
    needs, never shrunk or cut with an ellipsis: the meter's messages tell the
    user what to do, so every word has to show. Its owner gives it the height
    heightFor asks. Message thread. */
class WrappingLabel : public juce::Label
{
public:
    /** The height in pixels the text takes at this width, its border included. */
    int heightFor (int width) const;

    /** The text laid out as paint draws it, at this width. */
    juce::TextLayout layoutFor (int width) const;

    void paint (juce::Graphics& g) override;
};
