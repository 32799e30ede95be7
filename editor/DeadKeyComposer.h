#pragma once

#include "platform/DeadKeyWatch.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Accented letters typed with dead keys in every text field of the window.

    JUCE's X11 window reads keys without an input method: depending on the
    locale a dead key arrives as its spacing character ("´", "`", "^", "~",
    "¨", "¸") before the next letter, or not at all (platform::DeadKeyWatch
    then tells which dead key came before the letter). This composer listens
    to the keys of whichever text field has the focus, ahead of the field
    itself: an accent followed by a letter that takes it becomes the accented
    letter ("´" "e" gives "é", "~" "n" gives "ñ", "¨" "u" gives "ü", "¸" "c"
    gives "ç"); a space after a dead key leaves the accent alone, and any
    other key follows the accent as typed. Message thread. */
class DeadKeyComposer final : private juce::FocusChangeListener,
                              private juce::KeyListener
{
public:
    DeadKeyComposer();
    ~DeadKeyComposer() override;

    /** The accented form of letter under accent, or 0 when there is none. */
    static juce::juce_wchar compose (juce::juce_wchar accent, juce::juce_wchar letter) noexcept;

    /** True for the characters that a dead key delivers. */
    static bool isAccent (juce::juce_wchar c) noexcept;

    /** Starts listening to a text field now (the composer also picks up
        every field that gets the keyboard focus). */
    void attachTo (juce::TextEditor& field);

private:
    void globalFocusChanged (juce::Component* focused) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;

    platform::DeadKeyWatch deadKeys;
    juce::Component::SafePointer<juce::TextEditor> pendingField;
    bool resync = true;                 ///< a field newly attached: skip the records of keys typed elsewhere
    juce::juce_wchar watchedAccent = 0; ///< dead key read from the display, waiting for its letter
    juce::juce_wchar pendingAccent = 0;
    int pendingCaret = -1; ///< caret position just after the accent
};
