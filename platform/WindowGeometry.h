#pragma once

#include <optional>

// The size the window system holds for a top-level window, asked on a
// connection of the program's own. A resize the user made a moment ago can
// be known to the display server and still wait, unread, in the toolkit's
// queue of events: a program that must save its window as the user left it
// (on a logout signal) asks the server itself.

namespace platform
{

struct WindowSize
{
    int width = 0;
    int height = 0;
};

/** The current size of the native window (an X11 window id on Linux), in
    the display's pixels; nothing without a display or for an unknown window. */
std::optional<WindowSize> currentWindowSize (void* nativeHandle);

} // namespace platform
