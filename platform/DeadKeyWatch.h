#pragma once

#include <cstdint>
#include <deque>
#include <memory>

namespace platform
{

/** Which dead accent, if any, was pressed just before a key.

    The window system layer of the framework reads keys without an input
    method: a dead key gives no character at all (or only its spacing
    accent, depending on the locale), so a text field cannot tell "´" "e"
    from "e". This watch listens to the same key presses of a window on a
    connection of its own to the X display, where each key keeps its key
    symbol. Message thread. Without an X display it watches nothing. */
class DeadKeyWatch
{
public:
    DeadKeyWatch();
    ~DeadKeyWatch();

    DeadKeyWatch (const DeadKeyWatch&) = delete;
    DeadKeyWatch& operator= (const DeadKeyWatch&) = delete;

    /** Starts watching the key presses of a native window (an X Window id). */
    void watch (uintptr_t nativeWindow);

    /** One key press of a watched window (presses of the modifier keys
        themselves aside), read at the level its modifiers choose (Shift,
        AltGr): a dead key (its spacing accent: U+00B4 ´, ` ^ ~, U+00A8 ¨,
        U+00B8 ¸) or another key (the character its symbol stands for, 0 for
        keys without one). */
    struct Key
    {
        uint32_t deadAccent = 0;
        uint32_t character = 0;
    };

    /** The oldest key press not yet taken, after reading what the display
        has sent; false when there is none. */
    bool peek (Key& key);
    /** Drops the oldest key press. */
    void pop();

    /** True once a window is watched on a display. */
    bool isWatching() const noexcept;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;
};

} // namespace platform
