// The window's own drag, done for real on the X display: a button press,
// pointer motion and a release sent through the XTEST extension, so that the
// platform's drag-and-drop protocol carries the files back into the window.
// Released over a plain drop target the files arrive there (the control);
// released over the editor they change nothing.

#include "core/StateLock.h"
#include "editor/OrchestrateView.h"
#include "editor/OutgoingDrag.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/editor/ListenTabKit.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <gtest/gtest.h>

namespace
{
    /** A plain drop target: takes every file dropped on it. */
    struct DropSpy : juce::Component, juce::FileDragAndDropTarget
    {
        juce::StringArray received;
        bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
        void filesDropped (const juce::StringArray& files, int, int) override { received = files; }
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
    };

    int ignoreXError (Display*, XErrorEvent*) { return 0; }

    /** The pointer of the display, moved and pressed through XTEST. X errors
        are ignored from here on, as the standalone program's own handler
        ignores them: the test display has no window manager, so some of
        JUCE's window requests name atoms that do not exist, and Xlib's
        default handler would end the program. */
    struct Pointer
    {
        Display* display = XOpenDisplay (nullptr);
        XErrorHandler previous = XSetErrorHandler (&ignoreXError);
        ~Pointer()
        {
            if (display != nullptr)
                XCloseDisplay (display);
        }
        void moveTo (juce::Point<int> p, int settleMs = 60)
        {
            XTestFakeMotionEvent (display, -1, p.x, p.y, CurrentTime);
            XFlush (display);
            testing_support::pumpMessagesFor (settleMs);
        }
        void button (bool down, int settleMs = 150)
        {
            XTestFakeButtonEvent (display, 1, down ? True : False, CurrentTime);
            XFlush (display);
            testing_support::pumpMessagesFor (settleMs);
        }
    };

    struct DisplayDrag : editor_kit::ListenTab {};
}

TEST_F (DisplayDrag, OwnDragReleasedOverTheWindowImportsNothing)
{
    Pointer pointer;
    int event = 0, error = 0, major = 0, minor = 0;
    if (pointer.display == nullptr || ! XTestQueryExtension (pointer.display, &event, &error, &major, &minor))
        GTEST_SKIP() << "no X display with the XTEST extension";
    {
        const generation_kit::ClockAt at (5151);
        editor_kit::click (view->generateButton);
    }
    ASSERT_TRUE (p.lastOrchestraMidiPath.existsAsFile());
    editor->setSize (680, 800);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // A plain drop target laid over part of the window: the control that
    // shows the drag really travels and is delivered inside this window.
    DropSpy spy;
    editor->addAndMakeVisible (spy);
    spy.setBounds (400, 500, 200, 200);
    testing_support::pumpMessagesFor (500);
    ASSERT_TRUE (editor->isShowing());

    const auto own = juce::StringArray { p.lastOrchestraMidiPath.getFullPathName() };
    auto dragTo = [&] (juce::Point<int> to)
    {
        const auto from = view->dragAllButton.getScreenBounds().getCentre();
        pointer.moveTo (from);
        pointer.button (true);
        EXPECT_TRUE (outgoing_drag::isOwn (own)) << "the press on the button starts the drag";
        for (int step = 1; step <= 8; ++step)
            pointer.moveTo (from + (to - from) * step / 8, 40);
        pointer.moveTo (to, 250);
        pointer.button (false, 50);
        // The drop and the end of the drag travel through the display: wait for the end.
        editor_kit::pumpUntil ([&] { return ! outgoing_drag::isOwn (own); }, 10000);
        testing_support::pumpMessagesFor (200);
    };

    dragTo (spy.getScreenBounds().getCentre());
    editor_kit::pumpUntil ([&] { return ! spy.received.isEmpty(); }, 5000);
    if (spy.received.isEmpty())
        GTEST_SKIP() << "this display delivered no drop inside the window";
    EXPECT_EQ (juce::File (spy.received[0]), p.lastOrchestraMidiPath);
    EXPECT_FALSE (outgoing_drag::isOwn (own)) << "the drag has ended";

    // Released over the window itself (the report): nothing is imported.
    const auto project = p.createProjectXml().toXmlString();
    size_t steps;
    {
        const StateLock lock (p.stateLock);
        steps = p.undoHistory.size();
    }
    const auto status = view->statusLabel.getText();
    dragTo (view->reportEditor.getScreenBounds().getCentre());
    EXPECT_EQ (p.createProjectXml().toXmlString(), project);
    {
        const StateLock lock (p.stateLock);
        EXPECT_EQ (p.undoHistory.size(), steps);
    }
    EXPECT_EQ (view->statusLabel.getText(), status);
    EXPECT_FALSE (outgoing_drag::isOwn (own)) << "the drag has ended";

    editor->removeChildComponent (&spy);
    editor->removeFromDesktop();
}
