#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The editor's dark stage-and-gold appearance: a colour scheme, 17 images
    rasterised once from our vector artwork, and drawing routines that paint
    buttons, combo boxes, sliders, tabs, tick boxes, text-editor backgrounds
    and group frames from those images as nine-patch frames. The editor owns
    one and sets it on itself, so every view inherits it. Message thread. */
class MelvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Interface typeface: Debian installs DejaVu Sans with fonts-dejavu-core. */
    static constexpr const char* typefaceName = "DejaVu Sans";

    MelvaneLookAndFeel();

    /** Image index 0..16 (see editorArtwork::picture); invalid when its SVG
        did not render. */
    const juce::Image& getImage (int index) const;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool mouseOver, bool pressed) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    /** A button whose whole text is one of the sign glyphs the interface
        fonts lack or cannot fit ("⧉" duplicate, "✖"/"✕" remove) gets the sign
        drawn as a path; any other text as usual. */
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool mouseOver, bool pressed) override;
    /** The path of a sign glyph in a unit square, empty for any other text. */
    static juce::Path signPath (const juce::String& text);
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h,
                      bool ticked, bool enabled, bool highlighted, bool pressed) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    /** Combo-box text in the room left of the arrow, at most 13 px high and
        squeezed to 60 % before it is cut: the language box and the part
        boxes keep their widths at the smallest window. */
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    /** Tick box as the base draws it; the text at most 13 px high on up to
        two lines, squeezed to 60 % before it shrinks, so that a toggle in a
        narrow column stays legible. */
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool pressed) override;
    static juce::Font toggleFont (const juce::ToggleButton&);
    static juce::Rectangle<int> toggleTextArea (const juce::ToggleButton&);
    static constexpr int toggleTextLines = 2;
    static constexpr float toggleTextScale = 0.6f;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool mouseOver, bool pressed) override;
    void drawGroupComponentOutline (juce::Graphics&, int width, int height, const juce::String& text,
                                    const juce::Justification&, juce::GroupComponent&) override;

private:
    void loadImages();
    void applyColourScheme();

    std::array<juce::Image, 17> images;
};

/** Rasterises an SVG text: an ARGB image of width x height, cleared, with the
    drawing stretched over it; an invalid image when the text does not parse. */
juce::Image renderDrawableToImage (const void* data, size_t size, int width, int height);

/** Draws image into the destination as a nine-patch: corners of corner
    pixels (at most half the image, and at most half the destination) keep
    their size, edges and middle stretch. Nothing for an invalid image or an
    empty destination. */
void drawNinePatch (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> destination, int corner);

/** "principal": a primary button, drawn in gold with dark text. */
void markPrimaryButton (juce::Component& component);
bool isPrimaryButton (const juce::Component& component);

/** "subgrupo": a group frame drawn as a heading with a rule. */
void markSubgroup (juce::Component& component);

/** The window's tables: a dark header with gold text, a dark list, 1-pixel
    outlines, 22-pixel rows, columns stretched to the table's width. */
void styleTable (juce::TableListBox& table);

/** Header flags of the window's table columns: visible, resizable,
    draggable and listed in the header's menu. */
constexpr int tableColumnFlags = juce::TableHeaderComponent::visible | juce::TableHeaderComponent::resizable
                               | juce::TableHeaderComponent::draggable | juce::TableHeaderComponent::appearsOnColumnMenu;
