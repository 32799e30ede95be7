#include "platform/DeadKeyWatch.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <deque>
#include <set>

namespace platform
{

namespace
{
    /** The spacing accent of a dead key symbol, 0 for any other symbol. */
    uint32_t accentOfDeadKey (KeySym symbol) noexcept
    {
        switch (symbol)
        {
            case XK_dead_grave:      return '`';
            case XK_dead_acute:      return 0xB4;
            case XK_dead_circumflex: return '^';
            case XK_dead_tilde:      return '~';
            case XK_dead_diaeresis:  return 0xA8;
            case XK_dead_cedilla:    return 0xB8;
            default:                 return 0;
        }
    }

    /** The character a key symbol types: Latin-1 symbols are their own code,
        0x100xxxx symbols carry theirs; control keys give their control code. */
    uint32_t characterOf (KeySym symbol) noexcept
    {
        if (symbol >= 0x20 && symbol <= 0xff)
            return (uint32_t) symbol;
        if (symbol >= 0x1000100 && symbol <= 0x110ffff)
            return (uint32_t) (symbol - 0x1000000);
        switch (symbol)
        {
            case XK_BackSpace: return 0x08;
            case XK_Tab:       return 0x09;
            case XK_Return:
            case XK_KP_Enter:  return 0x0d;
            case XK_Escape:    return 0x1b;
            case XK_Delete:    return 0x7f;
            default:           return 0;
        }
    }
}

struct DeadKeyWatch::Connection
{
    Display* display = nullptr;
    std::set<Window> watched;
    std::deque<Key> keys;       ///< key presses read, oldest first

    ~Connection()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    void drain()
    {
        // Everything the server has sent so far, the key being handled included.
        XSync (display, False);
        while (XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);

            if (event.type == MappingNotify)
            {
                // Keys remapped (a layout switch, or a tool binding a spare key): read the map again.
                XRefreshKeyboardMapping (&event.xmapping);
                continue;
            }
            if (event.type != KeyPress)
                continue;
            // The symbol of the level the modifiers choose: Shift+´ is ¨ and
            // AltGr+ñ is ~ on a Spanish layout, where the key's first level
            // would read ´ and ñ.
            KeySym symbol = NoSymbol;
            char text[8];
            XLookupString (&event.xkey, text, (int) sizeof (text), &symbol, nullptr);
            if (IsModifierKey (symbol))
                continue;
            // Bounded: a window whose keys nobody takes cannot grow it.
            if (keys.size() >= 256)
                keys.pop_front();
            keys.push_back ({ accentOfDeadKey (symbol), characterOf (symbol) });
        }
    }
};

DeadKeyWatch::DeadKeyWatch()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    if (Display* display = XOpenDisplay (nullptr))
    {
        connection = std::make_unique<Connection>();
        connection->display = display;
    }
}

DeadKeyWatch::~DeadKeyWatch() = default;

void DeadKeyWatch::watch (uintptr_t nativeWindow)
{
    if (connection == nullptr || nativeWindow == 0 || ! connection->watched.insert ((Window) nativeWindow).second)
        return;
    // Key presses may be selected by several clients of one window: the
    // framework keeps its own, this connection gets a copy.
    XSelectInput (connection->display, (Window) nativeWindow, KeyPressMask);
    XSync (connection->display, False);
}

bool DeadKeyWatch::peek (Key& key)
{
    if (connection == nullptr)
        return false;
    connection->drain();
    if (connection->keys.empty())
        return false;
    key = connection->keys.front();
    return true;
}

void DeadKeyWatch::pop()
{
    if (connection != nullptr && ! connection->keys.empty())
        connection->keys.pop_front();
}

bool DeadKeyWatch::isWatching() const noexcept
{
    return connection != nullptr && ! connection->watched.empty();
}

} // namespace platform
