#include "editor/DeadKeyComposer.h"

namespace
{
    struct Composition
    {
        juce::juce_wchar accent, letter, result;
    };

    // The accents Spanish, Catalan, French, German and Portuguese writers type.
    constexpr Composition compositions[] = {
        { 0xB4, 'a', 0xE1 }, { 0xB4, 'e', 0xE9 }, { 0xB4, 'i', 0xED }, { 0xB4, 'o', 0xF3 }, { 0xB4, 'u', 0xFA }, { 0xB4, 'y', 0xFD },
        { 0xB4, 'A', 0xC1 }, { 0xB4, 'E', 0xC9 }, { 0xB4, 'I', 0xCD }, { 0xB4, 'O', 0xD3 }, { 0xB4, 'U', 0xDA }, { 0xB4, 'Y', 0xDD },
        { '`', 'a', 0xE0 }, { '`', 'e', 0xE8 }, { '`', 'i', 0xEC }, { '`', 'o', 0xF2 }, { '`', 'u', 0xF9 },
        { '`', 'A', 0xC0 }, { '`', 'E', 0xC8 }, { '`', 'I', 0xCC }, { '`', 'O', 0xD2 }, { '`', 'U', 0xD9 },
        { '^', 'a', 0xE2 }, { '^', 'e', 0xEA }, { '^', 'i', 0xEE }, { '^', 'o', 0xF4 }, { '^', 'u', 0xFB },
        { '^', 'A', 0xC2 }, { '^', 'E', 0xCA }, { '^', 'I', 0xCE }, { '^', 'O', 0xD4 }, { '^', 'U', 0xDB },
        { '~', 'a', 0xE3 }, { '~', 'o', 0xF5 }, { '~', 'n', 0xF1 }, { '~', 'A', 0xC3 }, { '~', 'O', 0xD5 }, { '~', 'N', 0xD1 },
        { 0xA8, 'a', 0xE4 }, { 0xA8, 'e', 0xEB }, { 0xA8, 'i', 0xEF }, { 0xA8, 'o', 0xF6 }, { 0xA8, 'u', 0xFC }, { 0xA8, 'y', 0xFF },
        { 0xA8, 'A', 0xC4 }, { 0xA8, 'E', 0xCB }, { 0xA8, 'I', 0xCF }, { 0xA8, 'O', 0xD6 }, { 0xA8, 'U', 0xDC }, { 0xA8, 'Y', 0x178 },
        { 0xB8, 'c', 0xE7 }, { 0xB8, 'C', 0xC7 },
    };

    /** Accents no keyboard types on their own: a space after one only ends the dead key. */
    bool isSpacingOnlyFromDeadKey (juce::juce_wchar accent) noexcept { return accent == 0xB4 || accent == 0xA8 || accent == 0xB8; }
}

DeadKeyComposer::DeadKeyComposer()
{
    juce::Desktop::getInstance().addFocusChangeListener (this);
    if (auto* field = dynamic_cast<juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent()))
        attachTo (*field);
}

DeadKeyComposer::~DeadKeyComposer()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
}

juce::juce_wchar DeadKeyComposer::compose (juce::juce_wchar accent, juce::juce_wchar letter) noexcept
{
    for (const auto& c : compositions)
        if (c.accent == accent && c.letter == letter)
            return c.result;
    return 0;
}

bool DeadKeyComposer::isAccent (juce::juce_wchar c) noexcept
{
    return c == 0xB4 || c == '`' || c == '^' || c == '~' || c == 0xA8 || c == 0xB8;
}

void DeadKeyComposer::attachTo (juce::TextEditor& field)
{
    // Adding twice would compose twice: the listener is removed first.
    field.removeKeyListener (this);
    field.addKeyListener (this);
    if (auto* peer = field.getPeer())
        deadKeys.watch ((uintptr_t) peer->getNativeHandle());
    // Keys typed before this field had the focus belong to nobody: the next
    // key this field gets finds its own record among them.
    resync = true;
}

void DeadKeyComposer::globalFocusChanged (juce::Component* focused)
{
    if (auto* field = dynamic_cast<juce::TextEditor*> (focused))
        attachTo (*field);
}

bool DeadKeyComposer::keyPressed (const juce::KeyPress& key, juce::Component* origin)
{
    auto* field = dynamic_cast<juce::TextEditor*> (origin);
    if (field == nullptr || field->isReadOnly())
        return false;

    const auto typed = key.getTextCharacter();
    const bool command = key.getModifiers().isCommandDown();

    if (deadKeys.isWatching())
    {
        // The display's own record of the keys says which were dead,
        // whatever the window made of them (nothing, the accent, or a
        // mangled byte). Each key this field gets takes its record.
        platform::DeadKeyWatch::Key record;
        if (resync)
        {
            while (deadKeys.peek (record) && record.deadAccent == 0 && (juce::juce_wchar) record.character != typed)
                deadKeys.pop();
            resync = false;
        }
        bool deadBefore = false;
        while (deadKeys.peek (record) && record.deadAccent != 0)
        {
            watchedAccent = (juce::juce_wchar) record.deadAccent;
            deadKeys.pop();
            deadBefore = true;
        }
        const bool recorded = deadKeys.peek (record);
        if (deadBefore && ! (recorded && typed != 0 && (juce::juce_wchar) record.character == typed))
            return true; // this key is the dead key itself: it writes nothing yet
        if (recorded)
            deadKeys.pop();

        const auto accent = watchedAccent;
        watchedAccent = 0;
        if (accent == 0 || typed == 0 || command)
            return false;
        const auto composed = compose (accent, typed);
        field->insertTextAtCaret (composed != 0 ? juce::String::charToString (composed)
                                  : typed == ' '  ? juce::String::charToString (accent)
                                                  : juce::String::charToString (accent) + juce::String::charToString (typed));
        return true;
    }

    // Without a watch, a dead key is known only by the accent it types.
    const auto accent = pendingAccent;
    const bool follows = accent != 0 && pendingField.getComponent() == field && field->getCaretPosition() == pendingCaret
                         && pendingCaret > 0
                         && field->getTextInRange ({ pendingCaret - 1, pendingCaret }) == juce::String::charToString (accent);
    pendingAccent = 0;
    pendingField = nullptr;

    if (follows && typed != 0 && ! command)
    {
        if (const auto composed = compose (accent, typed); composed != 0)
        {
            field->setHighlightedRegion ({ pendingCaret - 1, pendingCaret });
            field->insertTextAtCaret (juce::String::charToString (composed));
            return true;
        }
        if (typed == ' ' && isSpacingOnlyFromDeadKey (accent))
            return true; // the accent stays alone, as after a dead key and a space
    }

    if (isAccent (typed) && ! command)
    {
        // The field inserts the accent itself, replacing any selection.
        pendingAccent = typed;
        pendingField = field;
        pendingCaret = field->getHighlightedRegion().getStart() + 1;
    }
    return false;
}
