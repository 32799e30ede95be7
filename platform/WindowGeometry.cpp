/*
 * Reads a window's current size directly from the X server, over a display connection opened and
 * closed on each call, with X errors ignored meanwhile.
 */
#include "platform/WindowGeometry.h"

#include <X11/Xlib.h>

#include <cstdint>

namespace platform
{

namespace
{
    // Returning 0 drops an X error, such as a vanished window id, instead of ending the program.
    int ignoreErrors (Display*, XErrorEvent*) { return 0; }
}

std::optional<WindowSize> currentWindowSize (void* nativeHandle)
{
    if (nativeHandle == nullptr)
        return std::nullopt;
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return std::nullopt;

    // A window gone in the meantime is an error event, not an end of the program.
    auto* const previousHandler = XSetErrorHandler (ignoreErrors);
    ::Window root = 0;
    int x = 0, y = 0;
    unsigned int width = 0, height = 0, border = 0, depth = 0;
    const auto window = static_cast<::Window> (reinterpret_cast<std::uintptr_t> (nativeHandle));
    const bool known = XGetGeometry (display, window, &root, &x, &y, &width, &height, &border, &depth) != 0;
    // Waits for the server's replies and errors while the ignoring handler is still set.
    XSync (display, False);
    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);

    // A zero dimension counts as no size.
    if (! known || width == 0 || height == 0)
        return std::nullopt;
    return WindowSize { static_cast<int> (width), static_cast<int> (height) };
}

} // namespace platform
