// Accented letters typed with dead keys, as a Spanish, French, German or
// Portuguese keyboard sends them on Linux: real X key events from xdotool
// into a field of a window on the (virtual) display.

#include "core/MelvaneProcessor.h"
#include "editor/DeadKeyComposer.h"
#include "editor/MelvaneEditor.h"
#include "tests/TestEnvironment.h"
#include "tests/editor/EditorTestKit.h"

#include <gtest/gtest.h>

namespace
{
    const juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    bool runXdotool (const juce::StringArray& arguments)
    {
        juce::ChildProcess process;
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);
        if (! process.start (command))
            return false;
        // xdotool waits for nothing of ours: its events queue on the display
        // while this thread is in waitForProcessToFinish.
        return process.waitForProcessToFinish (20000) && process.getExitCode() == 0;
    }
}

TEST (DeadKeys, ComposeTable)
{
    struct Case { juce::juce_wchar accent, letter, result; };
    const Case cases[] = {
        { 0xB4, 'e', 0xE9 }, { 0xB4, 'U', 0xDA }, { '~', 'n', 0xF1 }, { '~', 'N', 0xD1 }, { '~', 'a', 0xE3 },
        { 0xA8, 'u', 0xFC }, { '`', 'a', 0xE0 }, { '^', 'o', 0xF4 }, { 0xB8, 'c', 0xE7 },
        { 0xB4, 'n', 0 }, { '~', 'e', 0 }, { 'a', 'e', 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DeadKeyComposer::compose (c.accent, c.letter), c.result) << (int) c.accent << " " << (int) c.letter;
}

namespace
{
    /** The setxkbmap layout of the display, put back when the test ends so
        that the tests after it type on the layout they expect. */
    struct ScopedKeyboardLayout
    {
        juce::String previous = "us";

        explicit ScopedKeyboardLayout (const juce::String& layout)
        {
            juce::ChildProcess query;
            if (query.start (juce::StringArray { "setxkbmap", "-query" }))
                for (const auto& line : juce::StringArray::fromLines (query.readAllProcessOutput()))
                    if (line.startsWith ("layout:"))
                        previous = line.fromFirstOccurrenceOf (":", false, false).trim();
            set (layout);
        }

        ~ScopedKeyboardLayout() { set (previous); }

        static bool set (const juce::String& layout)
        {
            juce::ChildProcess process;
            return process.start (juce::StringArray { "setxkbmap", layout }) && process.waitForProcessToFinish (20000)
                && process.getExitCode() == 0;
        }
    };

    /** The window as the standalone program shows it, on the recipes tab,
        with its first editable text field empty and holding the keyboard
        focus of the display. */
    struct TypingWindow : ::testing::Test
    {
        testing_support::ScopedLanguage spanish { 0 };
        MelvaneProcessor p { MultiSampler::StartupBank::none };
        std::unique_ptr<MelvaneEditor> editor;
        std::unique_ptr<juce::DocumentWindow> window;
        juce::TextEditor* field = nullptr;

        void SetUp() override
        {
            ASSERT_TRUE (juce::File ("/usr/bin/xdotool").existsAsFile()) << "tools/install-packages.sh installs xdotool";
            editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
            ASSERT_NE (editor, nullptr);
            editor->setSize (680, 800);
            editor->showCombinedTab (6); // recipes: the recipe's name is typed there
            editor_kit::ignoreXErrors();
            window = std::make_unique<juce::DocumentWindow> ("Quillmere", juce::Colours::black, 0, true);
            window->setUsingNativeTitleBar (true);
            window->setContentNonOwned (editor.get(), true);
            window->setTopLeftPosition (0, 0);
            window->setVisible (true);
            window->toFront (true);
            editor_kit::pumpMessages();

            for (auto* c : editor_kit::visibleComponents (*editor))
                if (auto* candidate = dynamic_cast<juce::TextEditor*> (c); candidate != nullptr && ! candidate->isReadOnly())
                {
                    field = candidate;
                    break;
                }
            ASSERT_NE (field, nullptr);
            field->setText ({}, false);

            // The display has no window manager: the window takes the X focus
            // itself, then the field takes the window's keyboard focus.
            const auto wid = juce::String ((juce::int64) (juce::pointer_sized_int) window->getPeer()->getNativeHandle());
            ASSERT_TRUE (runXdotool ({ "windowfocus", "--sync", wid }));
            testing_support::pumpMessagesFor (500); // the window's focus-in event, which focuses the window itself
            focusField();
        }

        void TearDown() override
        {
            if (window != nullptr)
                window->clearContentComponent();
            window.reset();
            editor.reset();
        }

        void focusField()
        {
            field->grabKeyboardFocus();
            ASSERT_TRUE (editor_kit::pumpUntil ([&] { return field->hasKeyboardFocus (false); }));
        }

        /** The first key after the window took the X focus brings the
            window's own focus-in, which takes the focus from the field: a
            shift key first. */
        void settleFocus()
        {
            ASSERT_TRUE (runXdotool ({ "key", "shift" }));
            testing_support::pumpMessagesFor (300);
            focusField();
        }

        void expectText (const juce::String& expected)
        {
            editor_kit::pumpUntil ([&] { return field->getText() == expected; }, 10000);
            EXPECT_EQ (field->getText(), expected);
        }
    };
}

TEST_F (TypingWindow, DeadAccentsComposeInTheWindowsTextFields)
{
    // A Spanish, Portuguese or German layout has its dead keys on keys of
    // their own: spare key codes of the test display get them, as such a
    // layout would (xdotool would otherwise bind them only for an instant).
    juce::ChildProcess xmodmap;
    ASSERT_TRUE (xmodmap.start (juce::StringArray { "xmodmap", "-e", "keycode 247 = dead_acute", "-e", "keycode 248 = dead_tilde",
                                                    "-e", "keycode 249 = dead_diaeresis" }));
    ASSERT_TRUE (xmodmap.waitForProcessToFinish (20000));
    testing_support::pumpMessagesFor (300);

    settleFocus();
    ASSERT_TRUE (runXdotool ({ "key", "--delay", "30", "dead_acute", "e", "dead_tilde", "n", "dead_diaeresis", "u", "space",
                               "dead_acute", "space", "a", "dead_acute", "A", "n", "t", "o", "dead_acute", "n" }));
    expectText (u8 ("éñü ´aÁnto´n"));
}

TEST_F (TypingWindow, TheSpanishLayoutsShiftAndAltGrDeadKeysComposeTheirOwnAccent)
{
    // The real Spanish layout and the key codes of a pc105 keyboard as the
    // user presses them: ´ and its Shift level ¨ share one key (48), ` and
    // ^ another (34); AltGr (108) gives ~ on the ñ key (47) and ¸ on the ¡
    // key (21). Shift is 50, space 65; a 38, u 30, e 26, n 57, c 54.
    const ScopedKeyboardLayout spanishLayout ("es");
    testing_support::pumpMessagesFor (300);
    settleFocus();
    ASSERT_TRUE (runXdotool ({ "key", "--delay", "30",
                               "48", "38", "65",              // ´ a
                               "50+48", "30", "65",           // ¨ u
                               "50+34", "26", "65",           // ^ e
                               "108+47", "57", "65",          // AltGr ~ n
                               "108+21", "54", "65",          // AltGr ¸ c
                               "50+48", "50+30" }));          // ¨ U
    expectText (u8 ("á ü ê ñ ç Ü"));
}
