/*
 * Tests the editor's look-and-feel by rendering into off-screen ARGB images and probing single
 * pixels: the colour scheme against a table of id and ARGB pairs, every artwork picture at its
 * declared size, the nine-patch helper with broken and narrow input, and the drawing of buttons,
 * sliders and subgroup outlines. Each test builds its own MelvaneLookAndFeel and components, so no
 * state passes from one test to the next. Most pixel checks compare against brightness or channel
 * thresholds rather than exact colours, which leaves room for antialiasing and resampling.
 */
#include "editor/EditorArtwork.h"
#include "editor/MelvaneLookAndFeel.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (LookAndFeel, ColourSchemeAsTheTableGivesIt)
{
    MelvaneLookAndFeel lf;
    const std::pair<int, juce::uint32> table[] =
    {
        { 0x1000281, 0xffd8cfbb }, { 0x1000b00, 0xff232733 }, { 0x1000a00, 0xfff5ebd7 }, { 0x1000c00, 0xff8a6d2b },
        { 0x1000e00, 0xffc9a227 }, { 0x1000100, 0xff2a2e3a }, { 0x1000101, 0xff6b5518 }, { 0x1000102, 0xfff5ebd7 },
        { 0x1000103, 0xfffff6e0 }, { 0x1001300, 0xffc9a227 }, { 0x1001310, 0xff3a3f52 }, { 0x1001400, 0xfff5ebd7 },
        { 0x1001500, 0xff232733 }, { 0x1001700, 0xff4a5062 }, { 0x1006501, 0xffd8cfbb }, { 0x1006502, 0xffc9a227 },
        { 0x1005800, 0x00000000 }, { 0x1005801, 0x808a6d2b }, { 0x1005815, 0xffc9a227 }, { 0x1000200, 0xff101218 },
        { 0x1000201, 0xffd8cfbb }, { 0x1000205, 0x00000000 }, { 0x1000206, 0xffc9a227 }, { 0x1005410, 0xffc9a227 },
        { 0x1005400, 0xff5a4d24 }, { 0x1000700, 0xff171a22 }, { 0x1000600, 0xfff5ebd7 }, { 0x1000900, 0xff6b5518 },
        { 0x1000800, 0xfffff6e0 }, { 0x1000601, 0xffc9a227 },
    };
    for (const auto& [id, argb] : table)
    {
        // ASSERT ends the test at the first id the scheme leaves unset, so that id's value is
        // never compared; both messages print the id in hex to match the table.
        ASSERT_TRUE (lf.isColourSpecified (id)) << std::hex << id;
        EXPECT_EQ (lf.findColour (id).getARGB(), argb) << std::hex << id;
    }
    // The framework's ids are the ones the table names.
    EXPECT_EQ (juce::Label::textColourId, 0x1000281);
    EXPECT_EQ (juce::PopupMenu::headerTextColourId, 0x1000601);
    EXPECT_EQ (juce::Slider::textBoxOutlineColourId, 0x1001700);
}

TEST (LookAndFeel, EveryPictureRendersAtItsSizeWithSomethingDrawn)
{
    MelvaneLookAndFeel lf;
    // The picture index runs over every entry the artwork declares, and the look-and-feel must
    // render each at that entry's width and height.
    for (int i = 0; i < editorArtwork::numPictures; ++i)
    {
        const auto& picture = editorArtwork::picture (i);
        const auto& image = lf.getImage (i);
        ASSERT_TRUE (image.isValid()) << i;
        EXPECT_EQ (image.getWidth(), picture.width) << i;
        EXPECT_EQ (image.getHeight(), picture.height) << i;

        // Counts pixels with any alpha; more than a tenth of the area must be covered, so a blank
        // render fails. For a 100 x 40 picture, that means more than 400 pixels.
        int opaque = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                opaque += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_GT (opaque, image.getWidth() * image.getHeight() / 10) << i;

        // The text is well-formed XML too.
        EXPECT_NE (juce::parseXML (juce::String::fromUTF8 (picture.svg)), nullptr) << i;
    }
    // The background is the dark stage; the arrow is gold.
    EXPECT_LT (lf.getImage (0).getPixelAt (340, 20).getBrightness(), 0.2f);
    // Reddish with little blue is how the test tells gold from grey or dark pixels.
    const auto arrow = lf.getImage (8).getPixelAt (7, 3);
    EXPECT_GT (arrow.getRed(), 150);
    EXPECT_LT (arrow.getBlue(), 100);
}

TEST (LookAndFeel, BrokenArtworkGivesAnInvalidImageThatDrawsNothing)
{
    const char* broken = "<svg this is not";
    // A truncated SVG text gives back an image whose isValid is false, not a partly drawn one.
    const auto image = renderDrawableToImage (broken, std::strlen (broken), 10, 10);
    EXPECT_FALSE (image.isValid());

    // The target starts cleared and transparent, so any pixel the helper drew would give a
    // non-zero alpha at the centre.
    juce::Image target (juce::Image::ARGB, 20, 20, true);
    juce::Graphics g (target);
    drawNinePatch (g, image, { 0, 0, 20, 20 }, 4);
    EXPECT_EQ (target.getPixelAt (10, 10).getAlpha(), 0);
}

namespace
{
    /** A 40 x 40 source: left corner column red, right corner column blue,
        the middle green (8-pixel corners). */
    juce::Image patchSource()
    {
        juce::Image image (juce::Image::ARGB, 40, 40, true);
        juce::Graphics g (image);
        // The image is filled lime first; the two 8-pixel columns, x 0..7 and x 32..39, are then
        // painted over it, leaving x 8..31 lime.
        g.fillAll (juce::Colours::lime);
        g.setColour (juce::Colours::red);
        g.fillRect (0, 0, 8, 40);
        g.setColour (juce::Colours::blue);
        g.fillRect (32, 0, 8, 40);
        return image;
    }
}

TEST (LookAndFeel, NinePatchKeepsCornersAndHalvesThemInANarrowDestination)
{
    const auto source = patchSource();
    // At width 100 the 8-pixel corners stay whole: x 3 is red, x 96 is blue, and x 50 falls in the
    // stretched lime middle. At width 10 both corners cannot keep 8 pixels, so each is drawn 5
    // wide: x 2 lies in the left one and x 7 in the right.
    struct Case { int width; int probeX; juce::Colour expected; };
    const Case cases[] =
    {
        { 100, 3, juce::Colours::red },   // corners keep their 8 pixels
        { 100, 50, juce::Colours::lime },
        { 100, 96, juce::Colours::blue },
        { 10, 2, juce::Colours::red },    // 10 px wide: corners of 5, no middle
        { 10, 7, juce::Colours::blue },
    };
    for (const auto& c : cases)
    {
        juce::Image target (juce::Image::ARGB, 100, 40, true);
        {
            juce::Graphics g (target);
            // Low resampling quality limits blending at the corner edges, so each probe lands on a
            // single source colour.
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            drawNinePatch (g, source, { 0, 0, c.width, 40 }, 8);
        }
        const auto pixel = target.getPixelAt (c.probeX, 20);
        // Each channel is compared only as above or below 200, which is enough to tell red, lime
        // and blue apart.
        EXPECT_EQ (pixel.getRed() > 200, c.expected.getRed() > 200) << c.width << " at " << c.probeX;
        EXPECT_EQ (pixel.getGreen() > 200, c.expected.getGreen() > 200) << c.width << " at " << c.probeX;
        EXPECT_EQ (pixel.getBlue() > 200, c.expected.getBlue() > 200) << c.width << " at " << c.probeX;
    }
    // Nothing is drawn past the destination.
    juce::Image target (juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g (target);
        // Only the first 10 pixels of the 100-wide target are the destination, so pixel 12 must
        // stay transparent.
        drawNinePatch (g, source, { 0, 0, 10, 40 }, 8);
    }
    EXPECT_EQ (target.getPixelAt (12, 20).getAlpha(), 0);
}

namespace
{
    // Draws only the button's background, with black passed as the background colour, into an
    // image of the button's size and returns its centre pixel; over and down select the hovered
    // and pressed states.
    juce::Colour buttonCentre (MelvaneLookAndFeel& lf, juce::TextButton& b, bool over, bool down)
    {
        juce::Image image (juce::Image::ARGB, b.getWidth(), b.getHeight(), true);
        {
            juce::Graphics g (image);
            lf.drawButtonBackground (g, b, juce::Colours::black, over, down);
        }
        return image.getPixelAt (b.getWidth() / 2, b.getHeight() / 2);
    }
}

TEST (LookAndFeel, PrimaryButtonIsGoldAndFadesWhenDisabled)
{
    MelvaneLookAndFeel lf;
    juce::TextButton button ("Generar");
    button.setSize (120, 30);
    // Marking the button as primary must also give it a dark text colour and a bold font at height
    // 30.
    markPrimaryButton (button);
    ASSERT_TRUE (isPrimaryButton (button));
    EXPECT_EQ (button.findColour (juce::TextButton::textColourOffId).getARGB(), 0xff1b1608u);
    EXPECT_TRUE (lf.getTextButtonFont (button, 30).isBold());

    const auto normal = buttonCentre (lf, button, false, false);
    EXPECT_EQ (normal.getAlpha(), 255);
    // Full alpha shows the face is opaque; red must exceed blue by more than 60.
    EXPECT_GT (normal.getRed(), normal.getBlue() + 60); // gold

    const auto pressed = buttonCentre (lf, button, false, true);
    EXPECT_LT (pressed.getBrightness(), normal.getBrightness());

    button.setEnabled (false);
    const auto disabled = buttonCentre (lf, button, false, false);
    // Disabled, the same face is drawn at about 45 percent opacity: 0.45 x 255 is about 115,
    // within 2.
    EXPECT_NEAR (disabled.getAlpha(), 0.45 * 255, 2.0);
}

TEST (LookAndFeel, ToggledButtonShowsTheOnImageEvenUnderTheMouse)
{
    MelvaneLookAndFeel lf;
    juce::TextButton button ("A/B");
    button.setSize (160, 34);
    button.setToggleState (true, juce::dontSendNotification);
    // The button is both toggled on and hovered; the check requires the on face rather than the
    // hover face.
    const auto on = buttonCentre (lf, button, true, false);
    EXPECT_GT (on.getRed(), on.getBlue() + 30); // the gold "on" face, not the grey "over" face
}

TEST (LookAndFeel, SliderFillFollowsThePosition)
{
    MelvaneLookAndFeel lf;
    juce::Slider slider;
    // Renders a 100 x 100 slider with range 0..100 at the given position and returns one probed
    // pixel.
    auto fillAt = [&] (juce::Slider::SliderStyle style, float position, juce::Point<int> probe)
    {
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        lf.drawLinearSlider (g, 0, 0, 100, 100, position, 0.0f, 100.0f, style, slider);
        return image.getPixelAt (probe.x, probe.y);
    };
    // Horizontal at its minimum: the track away from the thumb stays dark.
    EXPECT_LT (fillAt (juce::Slider::LinearHorizontal, 0.0f, { 60, 50 }).getBrightness(), 0.3f);
    // At position 100 the same point, 60 pixels along the track, lies under the fill and must be
    // bright.
    EXPECT_GT (fillAt (juce::Slider::LinearHorizontal, 100.0f, { 60, 50 }).getBrightness(), 0.5f);
    // Vertical at its maximum (position at the top): filled all the way.
    EXPECT_GT (fillAt (juce::Slider::LinearVertical, 0.0f, { 50, 60 }).getBrightness(), 0.5f);
}

TEST (LookAndFeel, SubgroupDrawsItsRuleEvenWithoutText)
{
    MelvaneLookAndFeel lf;
    juce::GroupComponent group;
    markSubgroup (group);
    juce::Image image (juce::Image::ARGB, 100, 40, true);
    {
        juce::Graphics g (image);
        // The outline is drawn with empty text; the rule must show at y 19, near the middle of the
        // 40-pixel height, while y 10 above it stays transparent.
        lf.drawGroupComponentOutline (g, 100, 40, {}, juce::Justification::left, group);
    }
    EXPECT_GT (image.getPixelAt (50, 19).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 10).getAlpha(), 0);
}
