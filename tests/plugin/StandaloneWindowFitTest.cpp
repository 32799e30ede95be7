// The standalone program's window on a laptop's screen, after the program
// itself gave it a new size: the options menu's reset (a new window at the
// default project's size), the reset taken back (the size before it), and a
// state read from a file. The whole window stays on the screen, and the
// listen tab's status line, its last row, is read from the screen's pixels.

#include "StandaloneKit.h"

#include <gtest/gtest.h>

#include <functional>

using namespace standalone_kit;

namespace
{
    enum MenuItem { loadStateItem = 3, resetItem = 4, undoResetItem = 5 };

    /** A laptop screen's size in pixels. */
    struct LaptopSize
    {
        int width, height;
    };

    class StandaloneOnALaptopScreen : public ::testing::TestWithParam<LaptopSize> {};

    /** Clicks the listen tab's button in the tab bar under the header, as a
        user, until its status line shows (a click that comes while the new
        window is still laying out is lost, and the user clicks again). */
    bool showListenTab (const Standalone& program, const std::function<bool()>& statusShown)
    {
        program.waitUntilIdle();
        return waitFor ([&]
        {
            run ("xdotool mousemove --window " + program.window + " 134 89 click 1");
            return statusShown();
        }, 2000);
    }

    /** Loads the state file the settings name last ("lastStateFile") from
        the options menu: the file dialog opens on it, and Return opens it.
        A key that comes before the dialog holds the focus is lost, and the
        user presses it again. */
    bool loadStateNamedLast (const Standalone& program)
    {
        const auto dialogShown = [] { return run ("xdotool search --onlyvisible --name 'Cargar un estado guardado' 2>/dev/null").isNotEmpty(); };
        chooseMenuItem (program, loadStateItem);
        if (! waitFor (dialogShown))
            return false;
        return waitFor ([&]
        {
            run ("xdotool search --onlyvisible --name 'Cargar un estado guardado' windowfocus --sync 2>/dev/null");
            run ("xdotool key Return");
            juce::Thread::sleep (1000);
            return ! dialogShown();
        }, 1000);
    }
}

TEST_P (StandaloneOnALaptopScreen, TheWindowLiesInsideTheScreenAfterTheResetItsUndoAndAStateReadFromAFile)
{
    ASSERT_TRUE (juce::File ("/usr/bin/tesseract").existsAsFile()) << "tools/install-packages.sh installs tesseract-ocr";
    LaptopScreen screen (GetParam().width, GetParam().height);
    ASSERT_TRUE (screen.up) << "Xvfb did not start";
    const auto home = freshHome();
    // The user's project, shown on the listen tab; and a state file of a
    // project saved on a larger screen, the one the file dialog opens on.
    auto state = stateOfAFirstRun (home);
    ASSERT_NE (state, nullptr) << home.getChildFile ("out.log").loadFileAsString();
    auto* window = state->getChildByName ("Ventana");
    ASSERT_NE (window, nullptr);
    window->setAttribute ("pestana", 1);
    const auto stateFile = home.getChildFile ("estado.dat");
    {
        auto larger = *state;
        larger.getChildByName ("Ventana")->setAttribute ("ancho", 1300);
        larger.getChildByName ("Ventana")->setAttribute ("alto", 1000);
        larger.setAttribute ("style", 9); // what tells the file's project from the open one
        juce::MemoryBlock bytes;
        juce::AudioProcessor::copyXmlToBinary (larger, bytes);
        ASSERT_TRUE (stateFile.replaceWithData (bytes.getData(), bytes.getSize()));
    }
    saveState (home, *state);
    {
        juce::PropertiesFile settings (home.getChildFile (".config").getChildFile ("Quillmere.settings"), {});
        settings.setValue ("lastStateFile", stateFile.getFullPathName());
    }

    Standalone program (home);
    ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
    // The status line is empty once a project is read: the last row of
    // buttons, right above it, is read then.
    const auto statusShown = [&] { return readsNearly (program.readBottom (30), "Descargar sonidos"); };
    const auto lastRowsShown = [&] { return readsNearly (program.readBottom (120), "Audio WAV"); };
    EXPECT_TRUE (screen.holds (program.screenBounds())) << program.screenBounds().toString();
    EXPECT_TRUE (waitFor (statusShown, 2000)) << program.readBottom (30);

    // The reset: a new window at the default project's size, on its first tab.
    ASSERT_TRUE (resetAndAnswer (program, resetItem, "Return"));
    ASSERT_TRUE (waitFor ([&] { return program.running(); }));
    EXPECT_TRUE (screen.holds (program.screenBounds())) << "after the reset: " << program.screenBounds().toString();
    EXPECT_TRUE (showListenTab (program, statusShown)) << "after the reset: " << program.readBottom (30);

    // Taken back: the window before the reset, on the listen tab.
    chooseMenuItem (program, undoResetItem);
    EXPECT_TRUE (screen.holds (program.screenBounds())) << "after the undo: " << program.screenBounds().toString();
    EXPECT_TRUE (waitFor (lastRowsShown, 2000)) << "after the undo: " << program.readBottom (120);

    // A state read from a file.
    ASSERT_TRUE (loadStateNamedLast (program)) << run ("xdotool search --onlyvisible --name '' getwindowname %@ 2>/dev/null");
    program.waitUntilIdle();
    EXPECT_TRUE (screen.holds (program.screenBounds())) << "after the load: " << program.screenBounds().toString();
    EXPECT_TRUE (waitFor (lastRowsShown, 2000)) << "after the load: " << program.readBottom (120);

    program.clickCloseButton();
    EXPECT_TRUE (program.endWith (0)) << program.howItEnded();
    EXPECT_EQ (savedStyle (home), 9); // the file's project was read
    home.deleteRecursively();
}

INSTANTIATE_TEST_SUITE_P (CommonLaptops, StandaloneOnALaptopScreen, ::testing::Values (LaptopSize { 1366, 768 }, LaptopSize { 1280, 800 }),
                          [] (const auto& size) { return std::to_string (size.param.width) + "x" + std::to_string (size.param.height); });
