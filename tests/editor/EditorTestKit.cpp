/*
 * Helpers for the editor tests: running the message queue until a condition holds or until posted
 * work has drained, synthetic mouse events and clicks, and inspection of a window's visible
 * components and whether their text fits. pumpUntil and settle both rest on pumpMessages, and
 * click uses both to wait first for a button's posted click and then for what that click posts in
 * turn. textDoesNotFit dispatches on the component's type and, for most kinds, rebuilds the text
 * area with the look and feel's font before passing it to fitProblem.
 */
#include "tests/editor/EditorTestKit.h"

#include "editor/MelvaneLookAndFeel.h"
#include "editor/WrappingLabel.h"
#include "tests/TestEnvironment.h"

#include <dlfcn.h>

namespace editor_kit
{

// Acts only if Xlib is already loaded (RTLD_NOLOAD), so a process without it is left alone, and
// installs a handler that returns 0 for every error. The signatures use void pointers so that no X
// headers are needed.
void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}

void pumpMessages()
{
    testing_support::pumpMessagesFor (0);
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    // done() is asked once more after the loop, so the result reflects the final state even when
    // the deadline ended the loop.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < end)
    {
        pumpMessages();
        // Sleeping 5 ms between passes keeps the wait on timers or other threads from spinning.
        juce::Thread::sleep (5);
    }
    return done();
}

void settle (int rounds)
{
    // The queue runs in order: a marker posted now is reached once everything
    // posted before it has run, usually within the first pass.
    for (int round = 0; round < rounds; ++round)
    {
        // The flag is shared, so the posted lambda still has valid memory if the 60 s bound ends
        // the wait before the lambda runs.
        auto reached = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([reached] { *reached = true; });
        const auto end = juce::Time::getMillisecondCounter() + 60000u;
        while (! *reached && juce::Time::getMillisecondCounter() < end)
        {
            pumpMessages();
            // The sleep happens only while the marker is still pending, so a round that reaches it
            // ends at once.
            if (! *reached)
                juce::Thread::sleep (1);
        }
    }
}

// The event's position, mouse-down position and times come from the arguments, with pressure 1,
// zero orientation, rotation and tilt, a click count of 1, and c as both event component and
// originator. It counts as dragged only when p differs from the down point.
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods, std::optional<juce::Point<int>> down)
{
    const auto now = juce::Time::getCurrentTime();
    const auto d = down.value_or (p).toFloat();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(), mods, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, d, now, 1, d != p.toFloat());
}

void pressAndRelease (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods, const std::vector<juce::Point<int>>& dragThrough)
{
    // Calls the component's handlers directly, without the desktop's hit testing. Every drag and
    // the release carry at as the mouse-down point, and the release happens at the last drag
    // point, or at at when there is none.
    c.mouseDown (mouseAt (c, at, mods));
    auto last = at;
    for (auto p : dragThrough)
    {
        c.mouseDrag (mouseAt (c, p, mods, at));
        last = p;
    }
    c.mouseUp (mouseAt (c, last, mods, at));
}

void click (juce::Button& button)
{
    // The click is a posted message: on a loaded machine one pass over the
    // queue may not reach it yet, so an enabled button is waited for.
    struct Heard : juce::Button::Listener
    {
        bool clicked = false;
        void buttonClicked (juce::Button*) override { clicked = true; }
    } heard;
    // Enabled state is read before the click: a disabled button is not expected to call its
    // listeners, so only an enabled one is waited for, up to 5 s.
    const bool enabled = button.isEnabled();
    juce::Component::SafePointer<juce::Button> alive (&button); // a click may delete its own button
    button.addListener (&heard);
    button.triggerClick();
    pumpMessages();
    if (enabled && ! heard.clicked)
        pumpUntil ([&heard] { return heard.clicked; }, 5000);
    // And what the click posted in turn (a commit, a rebuild of the rows).
    settle();
    // heard lives in this stack frame, so it must be detached before returning whenever the button
    // still exists.
    if (alive != nullptr)
        alive->removeListener (&heard);
}

std::vector<juce::Component*> visibleComponents (juce::Component& root)
{
    std::vector<juce::Component*> found;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        for (auto* child : c.getChildren())
        {
            // A hidden or zero-sized child is skipped together with its whole subtree, so every
            // component returned has visible, non-empty ancestors up to root. Root itself is not
            // included.
            if (! child->isVisible() || child->getWidth() <= 0 || child->getHeight() <= 0)
                continue;
            found.push_back (child);
            walk (*child);
        }
    };
    walk (root);
    return found;
}

juce::String shownText (juce::Component& c)
{
    if (auto* label = dynamic_cast<juce::Label*> (&c)) return label->getText();
    if (auto* button = dynamic_cast<juce::Button*> (&c)) return button->getButtonText();
    // A box with a selection or typed text shows that text. Otherwise it shows a placeholder,
    // which differs between a box with no items and one with items but none chosen.
    if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
    {
        if (box->getSelectedId() != 0 || box->getText().isNotEmpty())
            return box->getText();
        return box->getNumItems() == 0 ? box->getTextWhenNoChoicesAvailable() : box->getTextWhenNothingSelected();
    }
    return {};
}

bool clippedByAncestor (juce::Component& c, juce::Component& root)
{
    // c's bounds in root's coordinates are compared with each ancestor's bounds in the same
    // coordinates, up to but not including root, and last with root's own bounds.
    const auto bounds = root.getLocalArea (&c, c.getLocalBounds());
    for (auto* parent = c.getParentComponent(); parent != nullptr && parent != &root; parent = parent->getParentComponent())
    {
        // What a viewport hides is reachable by scrolling.
        if (dynamic_cast<juce::Viewport*> (parent->getParentComponent()) != nullptr)
            return false;
        // One ancestor that does not wholly contain c is enough to report clipping.
        if (! root.getLocalArea (parent, parent->getLocalBounds()).contains (bounds))
            return true;
    }
    return ! root.getLocalBounds().contains (bounds);
}

namespace
{
    juce::String compact (const juce::String& s)
    {
        // Removes the listed whitespace characters, so a text that was only rewrapped compares
        // equal to its source.
        return s.removeCharacters (" \t\r\n\xc2\xa0");
    }

    // Lays the text out as fitted text and reports the first problem found. The first is glyphs
    // that differ from the text beyond whitespace, which means dropped or ellipsised. The next is
    // a glyph shorter than the smaller of the font height and 10, minus 0.5: a 14 px font fails
    // below 9.5 px. The last is a layout reaching more than 2 px outside the area.
    juce::String fitProblem (const juce::Font& font, const juce::String& text, juce::Rectangle<int> area,
                             juce::Justification justification, int maxLines, float minimumScale)
    {
        // Blank text never fails, even in a zero-sized area.
        if (text.trim().isEmpty())
            return {};
        if (area.getWidth() <= 0 || area.getHeight() <= 0)
            return "no room for the text";

        juce::GlyphArrangement glyphs;
        glyphs.addFittedText (font, text, (float) area.getX(), (float) area.getY(), (float) area.getWidth(), (float) area.getHeight(),
                              justification, maxLines, minimumScale);
        juce::String drawn;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            drawn += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
        if (compact (drawn) != compact (text))
            return "drawn as \"" + drawn + "\"";

        // Legible: a text squeezed onto more lines than its box holds comes
        // out in a smaller font.
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
            if (glyphs.getGlyph (i).getBounds().getHeight() < std::min (font.getHeight(), 10.0f) - 0.5f)
                return "drawn in a font of " + juce::String (glyphs.getGlyph (i).getBounds().getHeight(), 1) + " px";

        // The bounding box leaves out whitespace glyphs, so trailing spaces do not count as
        // overflow.
        const auto box = glyphs.getBoundingBox (0, -1, true);
        if (box.getBottom() > (float) area.getBottom() + 2.0f || box.getY() < (float) area.getY() - 2.0f)
            return "taller than its box";
        return {};
    }
}

juce::String textDoesNotFit (juce::Component& c)
{
    auto& lf = c.getLookAndFeel();

    // Only the first child label is examined. With text, it is measured as a label; otherwise the
    // box's placeholder is measured in the label's inner area with the box's font.
    if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
    {
        for (auto* child : box->getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
            {
                if (label->getText().isNotEmpty())
                    return textDoesNotFit (*label);
                // The box draws its placeholder text itself, in the label's place.
                const auto font = lf.getComboBoxFont (*box);
                const auto area = label->getBorderSize().subtractedFrom (label->getBounds());
                return fitProblem (font, shownText (*box), area, label->getJustificationType(),
                                   juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())), label->getMinimumHorizontalScale());
            }
        return {};
    }
    if (auto* wrapping = dynamic_cast<WrappingLabel*> (&c))
    {
        // Wrapped whole: it fits when its box is as tall as the wrapped text.
        return wrapping->textHeight (wrapping->getWidth()) <= wrapping->getHeight() + 2 ? juce::String()
                   : "taller than its box (" + juce::String (wrapping->textHeight (wrapping->getWidth())) + " px)";
    }
    if (auto* label = dynamic_cast<juce::Label*> (&c))
    {
        // maxLines is how many font heights fit the inner area, at least one: a 40 px area with a
        // 15 px font gives 2.
        const auto font = lf.getLabelFont (*label);
        const auto area = lf.getLabelBorderSize (*label).subtractedFrom (label->getLocalBounds());
        return fitProblem (font, label->getText(), area, label->getJustificationType(),
                           juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())), label->getMinimumHorizontalScale());
    }
    // Toggle buttons are measured with the look and feel's own font, text area, line count and
    // scale for toggles.
    if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
        return fitProblem (MelvaneLookAndFeel::toggleFont (*toggle), toggle->getButtonText(), MelvaneLookAndFeel::toggleTextArea (*toggle),
                           juce::Justification::centredLeft, MelvaneLookAndFeel::toggleTextLines, MelvaneLookAndFeel::toggleTextScale);
    if (auto* button = dynamic_cast<juce::TextButton*> (&c))
    {
        // Signs the fonts lack are drawn as paths, in any button of some size.
        if (! MelvaneLookAndFeel::signPath (button->getButtonText()).isEmpty())
            return button->getWidth() >= 8 && button->getHeight() >= 8 ? juce::String() : juce::String ("no room for the sign");
        const auto font = lf.getTextButtonFont (*button, button->getHeight());
        // Rebuilds the text area. The vertical indent is 30% of the height, capped at 4. Each side
        // indent is 2 plus half the corner, or a quarter on a connected edge, capped at 60% of the
        // font height. A 100 by 24 button with a 15 px font gives indent 4, corner 12, font height
        // 9 and sides of 8, leaving 84 by 16 for up to two lines.
        const int yIndent = juce::jmin (4, button->proportionOfHeight (0.3f));
        const int corner = juce::jmin (button->getHeight(), button->getWidth()) / 2;
        const int fontHeight = juce::roundToInt (font.getHeight() * 0.6f);
        const int left = juce::jmin (fontHeight, 2 + corner / (button->isConnectedOnLeft() ? 4 : 2));
        const int right = juce::jmin (fontHeight, 2 + corner / (button->isConnectedOnRight() ? 4 : 2));
        return fitProblem (font, button->getButtonText(),
                           { left, yIndent, button->getWidth() - left - right, button->getHeight() - 2 * yIndent },
                           juce::Justification::centred, 2, 0.0f);
    }
    // Other components show no text to check, so they pass.
    return {};
}

} // namespace editor_kit
