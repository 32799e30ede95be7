/*
 * Turns the editor's SVG artwork into images once, when the look-and-feel is built, and draws most
 * widgets by stretching those images as nine-patches. loadImages renders each editorArtwork
 * picture into the slot of the same index; ImageIndex names the slots the drawing methods use, and
 * the editor reads slot 0 as its backdrop and slot 1 as its logo through getImage. Components opt
 * into two special looks through properties: markPrimaryButton gives a gold gradient button with
 * bold dark text, and markSubgroup gives a group that is only a heading and a thin rule.
 * applyColourScheme sets the default colours for everything drawn by the stock code paths.
 */
#include "editor/MelvaneLookAndFeel.h"

#include "editor/EditorArtwork.h"

#include <cstring>

namespace
{
    // Component property keys; markPrimaryButton and markSubgroup set them, isPrimaryButton and
    // drawGroupComponentOutline read them, and a missing key counts as false.
    const juce::Identifier principalProperty ("principal");
    const juce::Identifier subgroupProperty ("subgrupo");
    const juce::Colour gold (0xffc9a227);

    // Slots in images, in the order editorArtwork::picture lists them; slots 0 and 1 are read by
    // the editor through getImage.
    enum ImageIndex
    {
        groupImage = 2, buttonImage = 3, buttonOverImage = 4, buttonPressedImage = 5, buttonOnImage = 6,
        comboImage = 7, comboArrowImage = 8, frontTabImage = 9, backTabImage = 10, thumbImage = 11,
        trackImage = 12, trackFillImage = 13, textEditorImage = 14, tickBoxImage = 15, tickImage = 16
    };

    // The opaque white colour makes images draw at full opacity; callers that dim a widget call
    // setOpacity after this, because a later setColour would reset the opacity.
    void prepareForImages (juce::Graphics& g)
    {
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        g.setColour (juce::Colours::white);
    }

    // The image is drawn at its own pixel size, centred on area, never scaled; area only gives the
    // centre. An invalid image draws nothing.
    void drawCentred (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area)
    {
        if (! image.isValid())
            return;
        const auto box = juce::Rectangle<float> ((float) image.getWidth(), (float) image.getHeight()).withCentre (area.getCentre());
        g.drawImage (image, box);
    }
}

// Returns an empty Image when the data does not parse as a drawable or either size is not
// positive. The picture is stretched to exactly width by height, ignoring its aspect ratio, onto a
// cleared transparent image.
juce::Image renderDrawableToImage (const void* data, size_t size, int width, int height)
{
    auto drawable = juce::Drawable::createFromImageData (data, size);
    if (drawable == nullptr || width <= 0 || height <= 0)
        return {};

    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    drawable->drawWithin (g, juce::Rectangle<float> ((float) width, (float) height), juce::RectanglePlacement::stretchToFit, 1.0f);
    return image;
}

// Nine-patch drawing: the image's four corner squares of c pixels keep their size, while its edges
// and middle stretch to fill d. For example, a 40 by 20 image with corner 8 over a 30 by 12
// destination gives c = 8, cw = 8 and ch = 6, so the corners are squeezed vertically to fit half
// the height.
void drawNinePatch (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> d, int corner)
{
    if (! image.isValid() || d.getWidth() <= 0 || d.getHeight() <= 0)
        return;

    const int iw = image.getWidth(), ih = image.getHeight();
    // A corner of zero or less becomes 1 pixel; any corner is capped at half the image's smaller
    // side, so the three source spans never overlap.
    const int c = corner <= 0 ? 1 : juce::jmin (juce::jmin (iw, ih) / 2, corner);
    const int cw = juce::jmin (d.getWidth() / 2, c);
    const int ch = juce::jmin (d.getHeight() / 2, c);

    // Source spans of the three columns and rows. A picture whose corners
    // meet (a 10-pixel pill with 5-pixel corners) has no middle of its own:
    // its centre line stretches over the destination's middle instead, so a
    // long vertical track is drawn whole.
    auto spans = [c] (int size, int (&start)[3], int (&length)[3])
    {
        start[0] = 0;        length[0] = c;
        start[1] = c;        length[1] = size - 2 * c;
        start[2] = size - c; length[2] = c;
        if (length[1] <= 0)
        {
            // For a 10-pixel side with c = 5 the middle length is 0, so the single source line at
            // 5 is stretched instead.
            start[1] = juce::jlimit (0, size - 1, size / 2);
            length[1] = 1;
        }
    };
    int sx[3], sw[3], sy[3], sh[3];
    spans (iw, sx, sw);
    spans (ih, sy, sh);
    // Column and row edges in the destination. When d is narrower than two corners, cw is half its
    // width and the middle column is 0 or 1 pixel wide (1 for an odd width such as 11).
    const int dx[4] = { d.getX(), d.getX() + cw, d.getRight() - cw, d.getRight() };
    const int dy[4] = { d.getY(), d.getY() + ch, d.getBottom() - ch, d.getBottom() };

    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
        {
            const int dw = dx[col + 1] - dx[col], dh = dy[row + 1] - dy[row];
            // Empty cells are skipped, such as the middle column of a destination no wider than
            // its corners.
            if (sw[col] > 0 && sh[row] > 0 && dw > 0 && dh > 0)
                g.drawImage (image, dx[col], dy[row], dw, dh, sx[col], sy[row], sw[col], sh[row], false);
        }
}

// Dark text colours are set along with the flag so that the label can be read on the gold gradient
// that drawButtonBackground paints for these buttons.
void markPrimaryButton (juce::Component& component)
{
    component.getProperties().set (principalProperty, true);
    component.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff1b1608));
    component.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff1b1608));
}

bool isPrimaryButton (const juce::Component& component)
{
    return (bool) component.getProperties().getWithDefault (principalProperty, false);
}

void markSubgroup (juce::Component& component)
{
    component.getProperties().set (subgroupProperty, true);
}

// Gives a table the dark scheme: a header stretched to the table's width, gold header text, a
// 1-pixel outline and 22-pixel rows.
void styleTable (juce::TableListBox& table)
{
    auto& header = table.getHeader();
    header.setStretchToFitActive (true);
    header.setColour (juce::TableHeaderComponent::backgroundColourId, juce::Colour (0xff1b1f29));
    header.setColour (juce::TableHeaderComponent::textColourId, juce::Colour (0xfff0d67a));
    header.setColour (juce::TableHeaderComponent::outlineColourId, juce::Colour (0xff3a3f4c));
    table.setColour (juce::ListBox::backgroundColourId, juce::Colour (0xff12151c));
    table.setColour (juce::ListBox::outlineColourId, juce::Colour (0xff3a3f4c));
    table.setOutlineThickness (1);
    table.setRowHeight (22);
}

// The typeface is set before anything is drawn, and the images are rendered once here, so drawing
// only copies them.
MelvaneLookAndFeel::MelvaneLookAndFeel()
{
    setDefaultSansSerifTypefaceName (typefaceName);
    loadImages();
    applyColourScheme();
}

const juce::Image& MelvaneLookAndFeel::getImage (int index) const
{
    // The index is clamped, so a number past either end gives the first or the last image rather
    // than reading outside the array.
    return images[(size_t) juce::jlimit (0, (int) images.size() - 1, index)];
}

void MelvaneLookAndFeel::loadImages()
{
    for (int i = 0; i < editorArtwork::numPictures; ++i)
    {
        const auto& p = editorArtwork::picture (i);
        // std::strlen takes the SVG text's length, so each picture's svg must end with a nul byte.
        images[(size_t) i] = renderDrawableToImage (p.svg, std::strlen (p.svg), p.width, p.height);
    }
}

void MelvaneLookAndFeel::applyColourScheme()
{
    const std::pair<int, juce::uint32> scheme[] =
    {
        { juce::Label::textColourId, 0xffd8cfbb },
        { juce::ComboBox::backgroundColourId, 0xff232733 },
        { juce::ComboBox::textColourId, 0xfff5ebd7 },
        { juce::ComboBox::outlineColourId, 0xff8a6d2b },
        { juce::ComboBox::arrowColourId, 0xffc9a227 },
        { juce::TextButton::buttonColourId, 0xff2a2e3a },
        { juce::TextButton::buttonOnColourId, 0xff6b5518 },
        { juce::TextButton::textColourOffId, 0xfff5ebd7 },
        { juce::TextButton::textColourOnId, 0xfffff6e0 },
        { juce::Slider::thumbColourId, 0xffc9a227 },
        { juce::Slider::trackColourId, 0xff3a3f52 },
        { juce::Slider::textBoxTextColourId, 0xfff5ebd7 },
        { juce::Slider::textBoxBackgroundColourId, 0xff232733 },
        { juce::Slider::textBoxOutlineColourId, 0xff4a5062 },
        { juce::ToggleButton::textColourId, 0xffd8cfbb },
        { juce::ToggleButton::tickColourId, 0xffc9a227 },
        { juce::TabbedComponent::backgroundColourId, 0x00000000 },
        { juce::TabbedComponent::outlineColourId, 0x808a6d2b },
        { juce::TabbedButtonBar::frontTextColourId, 0xffc9a227 },
        { juce::TextEditor::backgroundColourId, 0xff101218 },
        { juce::TextEditor::textColourId, 0xffd8cfbb },
        { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, 0xffc9a227 },
        { juce::GroupComponent::textColourId, 0xffc9a227 },
        { juce::GroupComponent::outlineColourId, 0xff5a4d24 },
        { juce::PopupMenu::backgroundColourId, 0xff171a22 },
        { juce::PopupMenu::textColourId, 0xfff5ebd7 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff6b5518 },
        { juce::PopupMenu::highlightedTextColourId, 0xfffff6e0 },
        { juce::PopupMenu::headerTextColourId, 0xffc9a227 },
    };
    // These become the look-and-feel's defaults; a component's own setColour still overrides them.
    for (const auto& [id, argb] : scheme)
        setColour (id, juce::Colour (argb));
}

void MelvaneLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                               bool mouseOver, bool pressed)
{
    // A disabled button is drawn at 45 % opacity, both as a gradient and as an image.
    const float alpha = button.isEnabled() ? 1.0f : 0.45f;

    if (isPrimaryButton (button))
    {
        // The 1.5-pixel inset keeps the 1-pixel outline inside the bounds; the sizes are clamped
        // so that a button under 3 pixels gives an empty rectangle rather than a negative one.
        auto r = button.getLocalBounds().toFloat().reduced (1.5f);
        r.setSize (juce::jmax (0.0f, r.getWidth()), juce::jmax (0.0f, r.getHeight()));
        auto top = juce::Colour (0xffddb640), bottom = juce::Colour (0xffa98419);
        if (pressed)        { top = top.darker (0.25f); bottom = bottom.darker (0.25f); }
        else if (mouseOver) { top = top.brighter (0.12f); bottom = bottom.brighter (0.12f); }

        g.setGradientFill (juce::ColourGradient (top.withMultipliedAlpha (alpha), r.getX(), r.getY(),
                                                 bottom.withMultipliedAlpha (alpha), r.getX(), r.getBottom(), false));
        g.fillRoundedRectangle (r, 6.0f);
        g.setColour (juce::Colour (0xff5c4612).withMultipliedAlpha (alpha));
        g.drawRoundedRectangle (r, 6.0f, 1.0f);
        return;
    }

    // The toggle state takes precedence over pressed, and pressed over hover, so an on button
    // looks the same whatever the mouse does.
    const int index = button.getToggleState() ? buttonOnImage
                    : pressed ? buttonPressedImage
                    : mouseOver ? buttonOverImage : buttonImage;
    prepareForImages (g);
    // setOpacity comes after prepareForImages, whose setColour would otherwise reset it to full.
    g.setOpacity (alpha);
    drawNinePatch (g, images[(size_t) index], button.getLocalBounds().reduced (1), 8);
    g.setOpacity (1.0f);
}

juce::Font MelvaneLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    auto font = juce::LookAndFeel_V4::getTextButtonFont (button, buttonHeight);
    return isPrimaryButton (button) ? font.boldened() : font;
}

juce::Path MelvaneLookAndFeel::signPath (const juce::String& text)
{
    juce::Path path;
    // Only these three sign texts become drawn paths, in a unit square; any other text gives an
    // empty path, and drawButtonText then draws the text as usual.
    if (text == juce::String::fromUTF8 ("⧉"))
    {
        // Two overlapping squares, as the duplicate sign draws them.
        path.addRectangle (0.0f, 0.0f, 0.62f, 0.62f);
        path.addRectangle (0.38f, 0.38f, 0.62f, 0.62f);
    }
    else if (text == juce::String::fromUTF8 ("✖") || text == juce::String::fromUTF8 ("✕"))
    {
        path.startNewSubPath (0.0f, 0.0f);
        path.lineTo (1.0f, 1.0f);
        path.startNewSubPath (1.0f, 0.0f);
        path.lineTo (0.0f, 1.0f);
    }
    return path;
}

void MelvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool mouseOver, bool pressed)
{
    auto path = signPath (button.getButtonText());
    if (path.isEmpty())
    {
        juce::LookAndFeel_V4::drawButtonText (g, button, mouseOver, pressed);
        return;
    }
    // The sign sits in a square of 40 % of the button's smaller side, at most 12 px.
    const auto bounds = button.getLocalBounds().toFloat();
    // For a 60 by 24 button: 0.4 * 24 = 9.6, below the 12 cap, so the sign takes a 9.6-pixel
    // square centred on the button.
    const float side = juce::jmin (12.0f, 0.4f * juce::jmin (bounds.getWidth(), bounds.getHeight()));
    const auto square = juce::Rectangle<float> (side, side).withCentre (bounds.getCentre());
    // The unit-square coordinates are scaled to the side and then moved to the square's top-left
    // corner.
    path.applyTransform (juce::AffineTransform::scale (side).translated (square.getX(), square.getY()));
    const auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                                    : juce::TextButton::textColourOffId);
    g.setColour (colour.withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.strokePath (path, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void MelvaneLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h,
                                      bool ticked, bool enabled, bool, bool)
{
    prepareForImages (g);
    g.setOpacity (enabled ? 1.0f : 0.45f);
    drawCentred (g, images[tickBoxImage], { x, y, w, h });
    // The tick is drawn 1 pixel inside the box's area, with the sizes clamped at zero for a box
    // under 2 pixels.
    if (ticked)
        drawCentred (g, images[tickImage], { x + 1.0f, y + 1.0f, juce::jmax (w - 2.0f, 0.0f), juce::jmax (h - 2.0f, 0.0f) });
    g.setOpacity (1.0f);
}

void MelvaneLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor&)
{
    prepareForImages (g);
    drawNinePatch (g, images[textEditorImage], { 0, 0, width, height }, 6);
}

void MelvaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    prepareForImages (g);
    g.setOpacity (box.isEnabled() ? 1.0f : 0.45f);
    drawNinePatch (g, images[comboImage], { 0, 0, width, height }, 8);
    // The 14 by 9 box only places the arrow's centre 22 pixels from the right edge;
    // positionComboBoxText keeps the label clear of it.
    drawCentred (g, images[comboArrowImage], juce::Rectangle<int> (width - 22, (height - 9) / 2, 14, 9).toFloat());
    g.setOpacity (1.0f);
}

juce::Font MelvaneLookAndFeel::toggleFont (const juce::ToggleButton& button)
{
    return juce::Font (juce::jmin (13.0f, (float) button.getHeight() * 0.75f));
}

juce::Rectangle<int> MelvaneLookAndFeel::toggleTextArea (const juce::ToggleButton& button)
{
    // This has the same tick width as drawToggleButton, and the two must stay in step or the text
    // will overlap the box. For a 20-pixel-high button: min (15, 15) * 1.1 = 16.5, rounded up to
    // 17, plus 8, so the text starts at x = 25.
    const float tickWidth = juce::jmin (15.0f, (float) button.getHeight() * 0.75f) * 1.1f;
    return button.getLocalBounds().withTrimmedLeft ((int) std::ceil (tickWidth) + 8).withTrimmedRight (2);
}

void MelvaneLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool pressed)
{
    const float tickWidth = juce::jmin (15.0f, (float) button.getHeight() * 0.75f) * 1.1f;
    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), highlighted, pressed);

    g.setColour (button.findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.setFont (toggleFont (button));
    g.drawFittedText (button.getButtonText(), toggleTextArea (button), juce::Justification::centredLeft,
                      toggleTextLines, toggleTextScale);
}

juce::Font MelvaneLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (juce::jmin (13.0f, (float) box.getHeight() * 0.85f));
}

void MelvaneLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The arrow sits 22 px from the right edge.
    label.setBounds (1, 1, juce::jmax (0, box.getWidth() - 24), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
    label.setMinimumHorizontalScale (0.6f);
}

void MelvaneLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                           float minSliderPos, float maxSliderPos,
                                           juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const bool horizontal = style == juce::Slider::LinearHorizontal;
    // Styles other than plain horizontal or vertical, such as rotary or two-value sliders, are
    // drawn by the stock code.
    if (! horizontal && style != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // The track is 10 pixels thick, centred across the slider's area, and runs its full length.
    const juce::Rectangle<int> track = horizontal ? juce::Rectangle<int> (x, y + height / 2 - 5, width, 10)
                                                  : juce::Rectangle<int> (x + width / 2 - 5, y, 10, height);
    prepareForImages (g);
    g.setOpacity (slider.isEnabled() ? 1.0f : 0.5f);
    drawNinePatch (g, images[trackImage], track, 5);

    juce::Rectangle<int> fill;
    if (horizontal)
    {
        // The horizontal fill runs from the track's left end to the thumb; the vertical fill runs
        // from the thumb down to the bottom. sliderPos is clamped to the track in both cases.
        const int end = juce::jlimit (track.getX(), track.getRight(), (int) sliderPos);
        fill = track.withWidth (end - track.getX());
    }
    else
    {
        const int start = juce::jlimit (track.getY(), track.getBottom(), (int) sliderPos);
        fill = track.withTop (start);
    }
    if (fill.getWidth() > 0 && fill.getHeight() > 0)
    {
        // The fill image is drawn over the whole track and clipped at the thumb, so the filled
        // part keeps the track's rounded end rather than being squeezed into a shorter nine-patch.
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (fill);
        drawNinePatch (g, images[trackFillImage], track, 5);
    }

    const auto centre = horizontal ? juce::Point<float> (sliderPos, (float) y + (float) height / 2.0f)
                                   : juce::Point<float> ((float) x + (float) width / 2.0f, sliderPos);
    // The 20-pixel square only centres the thumb on sliderPos; drawCentred draws the thumb image
    // at its own size.
    drawCentred (g, images[thumbImage], juce::Rectangle<float> (20.0f, 20.0f).withCentre (centre));
    g.setOpacity (1.0f);
}

void MelvaneLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const auto orientation = button.getTabbedButtonBar().getOrientation();
    const bool alongTop = orientation == juce::TabbedButtonBar::TabsAtTop || orientation == juce::TabbedButtonBar::TabsAtBottom;
    // Tabs along the top or bottom use the active area, which leaves out the part that overlaps
    // neighbouring tabs; side tabs use the whole bounds.
    const auto area = alongTop ? button.getActiveArea() : button.getLocalBounds();
    const bool front = button.isFrontTab();

    prepareForImages (g);
    drawNinePatch (g, images[(size_t) (front ? frontTabImage : backTabImage)], area, 8);

    g.setColour (juce::Colour (front ? 0xffffe9b0 : 0xff9a917e));
    g.setFont (juce::Font (13.0f));
    g.drawText (button.getButtonText(), area, juce::Justification::centred, true);
}

void MelvaneLookAndFeel::drawGroupComponentOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                                    const juce::Justification& justification, juce::GroupComponent& group)
{
    // A subgroup has no frame: its text is drawn in the top 16 pixels and a faint 1-pixel rule is
    // drawn at y = 19, even when the text is empty.
    if ((bool) group.getProperties().getWithDefault (subgroupProperty, false))
    {
        if (text.isNotEmpty())
        {
            g.setColour (gold);
            g.setFont (juce::Font (12.5f, juce::Font::bold));
            g.drawText (text, 0, 0, width, 16, justification, true);
        }
        g.setColour (juce::Colour (0x40c9a227));
        g.fillRect (0, 19, width, 1);
        return;
    }

    prepareForImages (g);
    g.setOpacity (group.isEnabled() ? 1.0f : 0.55f);
    // A full group is framed by the group image with 16-pixel corners, and its title sits inset 14
    // pixels from each side.
    drawNinePatch (g, images[groupImage], { 0, 0, width, height }, 16);
    g.setOpacity (1.0f);
    if (text.isNotEmpty())
    {
        g.setColour (gold);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        g.drawText (text, 14, 7, juce::jmax (width - 28, 0), 15, justification, true);
    }
}
