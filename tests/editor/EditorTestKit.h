#pragma once

// Shared by the editor's tests: synthetic mouse, wheel and key input on a
// component, running the posted messages and timers, and the visible texts
// of a window.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace editor_kit
{

/** A window outside a JUCE application gets no X error handler of JUCE's,
    and Xlib's own ends the process on the first error (the test display has
    no window manager, so a few window properties are refused): errors are
    ignored from here on, as the standalone program's handler does. */
void ignoreXErrors();

/** Runs every message posted so far (clicks, async calls, timer callbacks). */
void pumpMessages();

/** Runs messages until done() holds or timeoutMs have passed; done()'s last
    answer. It returns as soon as the awaited event has happened: the bound
    only ends a hang, so the default is generous enough for a loaded machine
    or a sanitizer build. */
bool pumpUntil (const std::function<bool()>& done, int timeoutMs = 60000);

/** Runs every message posted so far and the messages they post in turn
    (a click's posted rebuild of the rows), however slowly the machine
    handles them: markers posted behind them are waited for, rounds times. */
void settle (int rounds = 3);

/** A mouse event on c at p (local), pressed at down (p when not given). */
juce::MouseEvent mouseAt (juce::Component& c, juce::Point<int> p, juce::ModifierKeys mods = {},
                          std::optional<juce::Point<int>> down = std::nullopt);

/** Presses, optionally drags through the given points, and releases. */
void pressAndRelease (juce::Component& c, juce::Point<int> at, juce::ModifierKeys mods = {},
                      const std::vector<juce::Point<int>>& dragThrough = {});

/** Clicks a button the way the framework does, then runs the posted messages. */
void click (juce::Button& button);

/** Every component below root that the user can see (it and its parents visible, non-empty). */
std::vector<juce::Component*> visibleComponents (juce::Component& root);

/** True when an ancestor below root (other than a viewport's content) cuts c off. */
bool clippedByAncestor (juce::Component& c, juce::Component& root);

/** The text a component shows (label, button, combo box), empty for others. */
juce::String shownText (juce::Component& c);

/** Why a text does not fit its component (cut or ellipsised), empty when it fits. */
juce::String textDoesNotFit (juce::Component& c);

} // namespace editor_kit
