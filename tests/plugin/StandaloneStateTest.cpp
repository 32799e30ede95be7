// The built standalone program on the test's X display, as a user's session
// ends it: a change made in the window, then SIGTERM (logout, shutdown),
// SIGINT (Ctrl+C) or SIGHUP (closed terminal), then a new start that must
// show the change. And the options menu's reset, which asks first and can
// be taken back. And a state the disk refuses: told in the window, before
// the window goes, and on the standard error at a signal. The program runs
// in a home of its own; the state is read from the settings file it writes.

#include "StandaloneKit.h"

#include "../core/DamagedChapter.h"
#include "../platform/SmallDisk.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

using namespace standalone_kit;

namespace
{
    /** A fresh home whose settings folder is a small disk: one run leaves
        its settings file there (the window 1010 wide), then the disk is
        filled but for half that file's size, the hard case of a later save
        cut short. Skips where no disk can be mounted. */
    struct StandaloneOnAFullDisk : ::testing::Test
    {
        const juce::File home = freshHome();
        const juce::File config = home.getChildFile (".config");
        const juce::File file = config.getChildFile ("Quillmere.settings");
        std::unique_ptr<testing_support::SmallDisk> disk;
        juce::MemoryBlock before; ///< the file as that run left it

        void SetUp() override
        {
            ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "run under xvfb-run";
            disk = std::make_unique<testing_support::SmallDisk> (config, "2m");
            if (! disk->mounted)
                GTEST_SKIP() << "cannot mount a small disk here";
            {
                Standalone program (home);
                ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
                ASSERT_TRUE (program.waitUntilIdle());
                ASSERT_TRUE (program.resizeTo (1010, 760));
                ASSERT_TRUE (program.endWith (SIGTERM)) << program.howItEnded();
            }
            ASSERT_TRUE (file.loadFileAsData (before));
            ASSERT_TRUE (disk->fill ((juce::int64) (before.getSize() / 2) & ~juce::int64 (4095)));
            home.getChildFile ("out.log").deleteFile();
        }

        void TearDown() override
        {
            disk.reset();
            home.deleteRecursively();
        }
    };
}

TEST (StandaloneState, ASignalToEndTheProgramKeepsTheLastChangeForTheNextStart)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "run under xvfb-run";
    const auto home = freshHome();

    const struct { int signal; int width; } cases[] = { { SIGTERM, 1010 }, { SIGINT, 930 }, { SIGHUP, 1100 } };
    int shownWidth = -1;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.signal);
        Standalone program (home);
        ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
        if (shownWidth > 0) // the change kept from the run before
            EXPECT_TRUE (program.size().startsWith (juce::String (shownWidth) + "x")) << program.size();
        ASSERT_TRUE (program.waitUntilIdle()); // a resize before the program is up is laid out again by its start

        ASSERT_TRUE (program.resizeTo (c.width, 760));
        EXPECT_TRUE (program.endWith (c.signal)) << program.howItEnded() << "\n" << home.getChildFile ("out.log").loadFileAsString();
        EXPECT_NEAR (savedWidth (home), c.width, 16); // the editor's width: the window's less its borders
        shownWidth = c.width;
    }
    home.deleteRecursively();
}

TEST (StandaloneState, AResizeTheProgramHadNoTimeToReadIsKeptOnALogout)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "run under xvfb-run";
    const auto home = freshHome();
    Standalone program (home);
    ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
    ASSERT_TRUE (program.waitUntilIdle());
    program.pause(); // the user resizes while the program is busy, then logs out
    ASSERT_TRUE (program.resizeTo (1010, 760));
    EXPECT_TRUE (program.endPausedWith (SIGTERM)) << program.howItEnded() << "\n" << home.getChildFile ("out.log").loadFileAsString();
    EXPECT_NEAR (savedWidth (home), 1010, 16);
    home.deleteRecursively();
}

TEST (StandaloneState, ASignalAsSoonAsTheWindowShowsEndsTheProgramNormally)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "run under xvfb-run";
    const auto home = freshHome();
    for (int run = 0; run < 5; ++run) // a logout that comes while the program is still starting
    {
        SCOPED_TRACE (run);
        Standalone program (home);
        ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
        EXPECT_TRUE (program.endWith (SIGTERM)) << program.howItEnded() << "\n" << home.getChildFile ("out.log").loadFileAsString();
        EXPECT_NE (savedState (home), nullptr);
    }
    home.deleteRecursively();
}

TEST (StandaloneState, TheResetAsksFirstAndCanBeTakenBack)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "run under xvfb-run";
    const auto home = freshHome();
    {
        Standalone program (home);
        ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
        ASSERT_TRUE (program.endWith (SIGTERM)) << program.howItEnded();
    }
    auto state = savedState (home);
    ASSERT_NE (state, nullptr);
    const int defaultStyle = state->getIntAttribute ("style");
    constexpr int chosenStyle = 9;
    ASSERT_NE (defaultStyle, chosenStyle);
    state->setAttribute ("style", chosenStyle);
    // The window's size is the project's too: one the default project does not have.
    auto* window = state->getChildByName ("Ventana");
    ASSERT_NE (window, nullptr);
    constexpr int chosenWidth = 900, chosenHeight = 760;
    ASSERT_NE (window->getIntAttribute ("ancho"), chosenWidth);
    window->setAttribute ("ancho", chosenWidth);
    window->setAttribute ("alto", chosenHeight);
    // And the tab shown: "Exportación", not the default project's "Capítulo".
    constexpr int chosenTab = 2, defaultTab = 0;
    window->setAttribute ("pestana", chosenTab);

    enum { resetItem = 4, undoItem = 5 };
    const struct { const char* answer; bool undo; int style; bool sameSize; int tab; } cases[] = {
        { "Escape", false, chosenStyle, true, chosenTab },    // the question refused: nothing changes
        { "Return", false, defaultStyle, false, defaultTab }, // accepted: the project is the default one
        { "Return", true, chosenStyle, true, chosenTab },     // accepted, then taken back from the menu
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.answer + juce::String (c.undo ? " then undo" : ""));
        saveState (home, *state);
        Standalone program (home);
        ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
        ASSERT_TRUE (program.waitUntilIdle());
        const auto sizeBefore = program.size();
        ASSERT_TRUE (resetAndAnswer (program, resetItem, c.answer));
        if (c.undo)
        {
            ASSERT_TRUE (waitFor ([&] { return program.window.isNotEmpty() && program.running(); }));
            chooseMenuItem (program, undoItem);
        }
        ASSERT_TRUE (program.waitUntilIdle());
        EXPECT_EQ (program.size() == sizeBefore, c.sameSize) << sizeBefore << " before, " << program.size() << " after";
        ASSERT_TRUE (program.endWith (SIGTERM)) << program.howItEnded();
        EXPECT_EQ (savedStyle (home), c.style);
        EXPECT_EQ (savedWidth (home) == chosenWidth, c.sameSize) << savedWidth (home);
        EXPECT_EQ (savedTab (home), c.tab); // the tab the window showed at the end
    }
    home.deleteRecursively();
}

TEST_F (StandaloneOnAFullDisk, ASettingsFileTheDiskCannotTakeKeepsTheLastGoodOne)
{
    const auto namesBefore = disk->namesHeld();
    {
        {
            Standalone program (home);
            ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
            ASSERT_TRUE (program.waitUntilIdle());
            ASSERT_TRUE (program.resizeTo (930, 760));
            // The program ends as asked, but says that this run's work is not on the disk, and why.
            EXPECT_FALSE (program.endWith (SIGTERM));
            EXPECT_EQ (program.exitStatus(), 1) << program.howItEnded();
            const auto said = home.getChildFile ("out.log").loadFileAsString();
            EXPECT_TRUE (said.contains ("No se ha podido escribir el estado en " + file.getFullPathName() + ": "
                                        + juce::String (std::strerror (ENOSPC)))) << said;
        }
        juce::MemoryBlock after;
        ASSERT_TRUE (file.loadFileAsData (after));
        EXPECT_TRUE (after == before) << after.getSize() << " bytes now, " << before.getSize() << " before";
        EXPECT_NEAR (savedWidth (home), 1010, 16);
        EXPECT_EQ (disk->namesHeld(), namesBefore);
    }
}

TEST_F (StandaloneOnAFullDisk, AStateTheDiskRefusesIsToldInTheWindowAndBeforeTheWindowGoes)
{
    ASSERT_TRUE (juce::File ("/usr/bin/tesseract").existsAsFile()) << "tools/install-packages.sh installs tesseract-ocr";
    {
        Standalone program (home);
        ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
        ASSERT_TRUE (program.waitUntilIdle());
        ASSERT_TRUE (program.resizeTo (930, 760)); // this run's work (all of the window on the screen)
        const int shownHeight = program.height();

        // The user closes the window: the program asks before it goes, and
        // either key keeps it open (quitting without the state takes a click).
        for (const char* key : { "Return", "Escape" })
        {
            SCOPED_TRACE (key);
            program.clickCloseButton();
            ASSERT_TRUE (waitFor (quitQuestionShown)) << home.getChildFile ("out.log").loadFileAsString();
            // The key goes to the question once it is up and holds the focus,
            // not to whatever held it while a slow build was still drawing.
            ASSERT_TRUE (program.waitUntilIdle());
            run ("xdotool search --name 'El estado no se ha guardado' windowfocus --sync 2>/dev/null");
            run (juce::String ("xdotool key ") + key);
            ASSERT_TRUE (waitFor ([] { return ! quitQuestionShown(); }));
            ASSERT_TRUE (program.waitUntilIdle());
            EXPECT_TRUE (program.running());
        }
        juce::MemoryBlock kept;
        ASSERT_TRUE (file.loadFileAsData (kept));
        EXPECT_TRUE (kept == before);

        // The window tells the failure, the file and the system's reason, and keeps telling it.
        const auto reason = juce::String (std::strerror (ENOSPC));
        const int noticeHeight = program.height() - shownHeight;
        EXPECT_GT (noticeHeight, 30); // the window grew by the notice, the plug-in kept its size
        const auto seen = program.readTop (26 + noticeHeight);
        EXPECT_TRUE (withoutBlanks (seen).contains ("Opciones.")) << seen; // the whole notice, to its last line
        EXPECT_TRUE (readsNearly (seen, file.getFullPathName() + ": " + reason)) << seen;
        EXPECT_FALSE (readsNearly (seen, file.getFullPathName() + ": " + juce::String (std::strerror (EACCES)))); // the check tells reasons apart

        // Room again: the next timed save succeeds and the notice goes; the
        // state of this run is on the disk, and the window closes at once.
        ASSERT_TRUE (config.getChildFile (testing_support::SmallDisk::fillerName).deleteFile());
        EXPECT_TRUE (waitFor ([&] { return program.height() == shownHeight; })) << program.size();
        EXPECT_NEAR (savedWidth (home), 930, 16);
        program.clickCloseButton();
        EXPECT_TRUE (program.endWith (0)) << program.howItEnded();
    }
}

namespace
{
    /** A user's state with a chapter, as the program writes it (the text
        in Base64 in a long-text element), one of its Base64 characters
        changed to "!": a state the reader refuses whole. */
    std::unique_ptr<juce::XmlElement> stateWithADamagedChapter (const juce::XmlElement& saved)
    {
        auto state = std::make_unique<juce::XmlElement> (saved);
        juce::String text;
        for (int i = 0; i < 400; ++i)
            text << juce::String::fromUTF8 ("La luz del faro barría la costa cada nueve segundos. ");
        auto base64 = juce::Base64::toBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8());
        base64 = base64.substring (0, 40) + "!" + base64.substring (41);
        if (auto* old = state->getChildByName ("Capitulo"))
            state->removeChildElement (old, true);
        auto* chapter = state->createNewChildElement ("Capitulo");
        chapter->setAttribute ("nombre", "Faro");
        auto* holder = chapter->createNewChildElement ("TextoLargo");
        holder->setAttribute ("nombre", "texto");
        holder->addTextElement (base64);
        state->setAttribute ("style", 9);
        return state;
    }
}

TEST (StandaloneState, ASavedStateItCannotReadIsKeptAsItWasAndTheNextStateSavesAsUsual)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "run under xvfb-run";
    ASSERT_TRUE (juce::File ("/usr/bin/tesseract").existsAsFile()) << "tools/install-packages.sh installs tesseract-ocr";
    const auto home = freshHome();
    const auto settingsFile = home.getChildFile (".config").getChildFile ("Quillmere.settings");
    {
        Standalone program (home);
        ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
        ASSERT_TRUE (program.endWith (SIGTERM)) << program.howItEnded();
    }
    const auto saved = savedState (home);
    ASSERT_NE (saved, nullptr);
    const auto damaged = stateWithADamagedChapter (*saved);

    enum class End { closeButton, signal };
    for (const auto end : { End::closeButton, End::signal })
    {
        SCOPED_TRACE (end == End::closeButton ? "closed by its button" : "ended by SIGTERM");
        saveState (home, *damaged);
        juce::MemoryBlock before;
        ASSERT_TRUE (settingsFile.loadFileAsData (before));
        const int asideBefore = statesSetAside (home).size();
        {
            Standalone program (home);
            ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
            ASSERT_TRUE (program.waitUntilIdle());

            // Set aside, byte for byte, before anything was saved over it.
            const auto aside = statesSetAside (home);
            ASSERT_EQ (aside.size(), asideBefore + 1);
            juce::MemoryBlock kept;
            ASSERT_TRUE (aside.getLast().loadFileAsData (kept));
            EXPECT_TRUE (kept == before) << kept.getSize() << " bytes set aside, " << before.getSize() << " refused";

            // The window says why, and names the copy, on the listen tab's status line.
            const auto seen = program.readBottom (150);
            EXPECT_TRUE (readsNearly (seen, "dañado")) << seen;
            EXPECT_TRUE (readsNearly (seen, aside.getLast().getFileName())) << seen;

            if (end == End::closeButton)
            {
                program.clickCloseButton();
                EXPECT_TRUE (program.endWith (0)) << program.howItEnded();
            }
            else
            {
                EXPECT_TRUE (program.endWith (SIGTERM)) << program.howItEnded();
            }
        }
        // The next state saved as usual: one the program reads (no damaged chapter).
        const auto after = savedState (home);
        ASSERT_NE (after, nullptr);
        const auto* chapter = after->getChildByName ("Capitulo");
        EXPECT_TRUE (chapter == nullptr || chapter->getChildByName ("TextoLargo") == nullptr);
        juce::MemoryBlock kept;
        ASSERT_TRUE (statesSetAside (home).getLast().loadFileAsData (kept));
        EXPECT_TRUE (kept == before);
    }
    home.deleteRecursively();
}

namespace
{
    /** The saved window (the editor's size and the tab) set in the settings file. */
    void saveWindow (const juce::File& home, int width, int height, int tab)
    {
        auto state = savedState (home);
        ASSERT_NE (state, nullptr);
        auto* window = state->getChildByName ("Ventana");
        ASSERT_NE (window, nullptr);
        window->setAttribute ("ancho", width);
        window->setAttribute ("alto", height);
        window->setAttribute ("pestana", tab);
        saveState (home, *state);
    }
}

TEST (StandaloneOnALaptopScreen, TheWindowLiesInsideTheScreenAtEveryStartAndWithTheNotice)
{
    ASSERT_TRUE (juce::File ("/usr/bin/tesseract").existsAsFile()) << "tools/install-packages.sh installs tesseract-ocr";
    const struct { int width, height; } screens[] = { { 1366, 768 }, { 1280, 800 } };
    for (const auto& size : screens)
    {
        SCOPED_TRACE (juce::String (size.width) + "x" + juce::String (size.height));
        LaptopScreen screen (size.width, size.height);
        ASSERT_TRUE (screen.up) << "Xvfb did not start";
        const auto home = freshHome();
        const auto config = home.getChildFile (".config");
        testing_support::SmallDisk disk (config, "2m");
        if (! disk.mounted)
            GTEST_SKIP() << "cannot mount a small disk here";

        // The first start: the default size does not fit under the title bar.
        {
            Standalone program (home);
            ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
            ASSERT_TRUE (program.waitUntilIdle());
            EXPECT_TRUE (screen.holds (program.screenBounds())) << program.screenBounds().toString();
            ASSERT_TRUE (program.endWith (SIGTERM)) << program.howItEnded();
        }

        // A later start, after a size larger than this screen was saved
        // (on a larger one), on the listen tab. (The listen tab's timers
        // keep a program of that size from standing quite still: the test
        // waits for what the screen shows instead.)
        saveWindow (home, 1300, 1000, 1);
        {
            Standalone program (home);
            ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
            EXPECT_TRUE (screen.holds (program.screenBounds())) << program.screenBounds().toString();
            // The listen tab's status line, the window's last row, is read from the screen.
            const auto statusShown = [&] { return readsNearly (program.readBottom (30), "Descargar sonidos"); };
            EXPECT_TRUE (waitFor (statusShown, 2000)) << program.readBottom (30);

            // The disk fills: the close button's save fails, the user stays,
            // and the notice shows under the title bar; the window with it
            // still lies on the screen, its status line too.
            ASSERT_TRUE (disk.fill());
            const int width = program.screenBounds().getWidth();
            run ("xdotool mousemove --window " + program.window + " " + juce::String (width - 14) + " 12 click 1");
            ASSERT_TRUE (waitFor (quitQuestionShown)) << home.getChildFile ("out.log").loadFileAsString();
            ASSERT_TRUE (answerQuitQuestion ("Return"));
            const auto noticeShown = [&] { return readsNearly (program.readTop (26 + 78), juce::String (std::strerror (ENOSPC))); };
            EXPECT_TRUE (waitFor (noticeShown, 2000)) << program.readTop (26 + 78);
            EXPECT_TRUE (screen.holds (program.screenBounds())) << program.screenBounds().toString();
            EXPECT_TRUE (statusShown()) << program.readBottom (30);

            // Room again: the next timed save (every 3 s) takes the notice away.
            ASSERT_TRUE (config.getChildFile (testing_support::SmallDisk::fillerName).deleteFile());
            EXPECT_TRUE (waitFor ([&] { return ! noticeShown(); }, 2000));
            EXPECT_TRUE (screen.holds (program.screenBounds())) << program.screenBounds().toString();
            EXPECT_TRUE (statusShown()) << program.readBottom (30);
            run ("xdotool mousemove --window " + program.window + " " + juce::String (width - 14) + " 12 click 1");
            EXPECT_TRUE (program.endWith (0)) << program.howItEnded();
        }
        home.deleteRecursively();
    }
}

namespace
{
    /** A user's project (a long chapter and a generated piece) as the
        plug-in hands it to its host, written by a program of its own in
        the home given. */
    juce::MemoryBlock usersProject (const juce::File& home)
    {
        const auto file = home.getChildFile ("proyecto.dat");
        const auto in = [&home] (const char* path) { return home.getChildFile (path).getFullPathName().quoted ('\''); };
        run ("HOME=" + in (".") + " XDG_CONFIG_HOME=" + in (".config") + " XDG_DATA_HOME=" + in (".local/share")
             + " LANG=es_ES.UTF-8 " + juce::String (QUILLMERE_WRITE_USER_PROJECT).quoted ('\'') + " " + file.getFullPathName().quoted ('\''));
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    /** The plug-in's state bytes put into the settings file, as the program keeps them. */
    void saveStateBytes (const juce::File& home, const juce::MemoryBlock& state)
    {
        juce::PropertiesFile settings (home.getChildFile (".config").getChildFile ("Quillmere.settings"), {});
        settings.setValue ("filterState", state.toBase64Encoding());
        settings.saveIfNeeded();
    }

    /** The project a state holds, less the window's place and size (the
        program fits its window to the screen). */
    std::unique_ptr<juce::XmlElement> projectWithoutWindow (std::unique_ptr<juce::XmlElement> state)
    {
        if (state != nullptr)
            if (auto* window = state->getChildByName ("Ventana"))
                state->removeChildElement (window, true);
        return state;
    }

    bool loadStateQuestionShown() { return run ("xdotool search --onlyvisible --name 'Cargar un estado guardado' 2>/dev/null").isNotEmpty(); }

    /** Opciones → "Cargar un estado guardado…", then, as a user, a click
        in the chooser's name box (a row above its buttons), the file's
        path typed and Return (the chooser goes to the file's folder and
        names the file), and Return again to open it. */
    bool loadStateFile (const Standalone& program, const juce::File& file)
    {
        enum { loadStateItem = 3 };
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            chooseMenuItem (program, loadStateItem);
            const auto chooser = run ("xdotool search --onlyvisible --name 'Cargar un estado guardado' 2>/dev/null")
                                     .upToFirstOccurrenceOf ("\n", false, false);
            if (chooser.isEmpty())
            {
                run ("xdotool key Escape");
                continue;
            }
            program.waitUntilIdle();
            const auto size = run ("xdotool getwindowgeometry " + chooser + " | sed -n 's/.*Geometry: //p'");
            const int width = size.upToFirstOccurrenceOf ("x", false, false).getIntValue();
            const int height = size.fromFirstOccurrenceOf ("x", false, false).getIntValue();
            run ("xdotool mousemove --window " + chooser + " " + juce::String (width / 2) + " " + juce::String (height - 63) + " click 1");
            run ("xdotool type --delay 20 " + file.getFullPathName().quoted ('\''));
            run ("xdotool key Return");
            program.waitUntilIdle();
            run ("xdotool key Return");
            return waitFor ([] { return ! loadStateQuestionShown(); });
        }
        return false;
    }
}

TEST (StandaloneState, AStateFileItRefusesLeavesTheOpenProjectAndTheNextStartShowsItWhole)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "run under xvfb-run";
    ASSERT_TRUE (juce::File ("/usr/bin/tesseract").existsAsFile()) << "tools/install-packages.sh installs tesseract-ocr";
    const auto home = freshHome();
    const auto project = usersProject (home);
    ASSERT_GT (project.getSize(), 300000u);
    const auto refusedFile = home.getChildFile ("estado-danado.dat");
    const auto refused = refused_states::withDamagedChapter (project);
    ASSERT_FALSE (refused.isEmpty());
    ASSERT_TRUE (refusedFile.replaceWithData (refused.getData(), refused.getSize()));
    const auto usersXml = projectWithoutWindow (juce::AudioProcessor::getXmlFromBinary (project.getData(), static_cast<int> (project.getSize())));
    ASSERT_NE (usersXml, nullptr);
    saveStateBytes (home, project);

    // The user's project open; a state file the reader refuses loaded over it.
    {
        Standalone program (home);
        ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
        ASSERT_TRUE (program.waitUntilIdle());
        ASSERT_TRUE (loadStateFile (program, refusedFile));
        ASSERT_TRUE (program.waitUntilIdle());
        // The window tells the refusal and that the open project stays.
        const auto seen = program.readBottom (150);
        EXPECT_TRUE (readsNearly (seen, "dañado")) << seen;
        EXPECT_TRUE (readsNearly (seen, "sigue como estaba")) << seen;
        program.clickCloseButton();
        EXPECT_TRUE (program.endWith (0)) << program.howItEnded();
    }
    auto saved = projectWithoutWindow (savedState (home));
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->isEquivalentTo (usersXml.get(), false));

    // The next start reads the user's project whole: nothing refused, nothing set aside.
    {
        Standalone program (home);
        ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
        ASSERT_TRUE (program.waitUntilIdle());
        const auto seen = program.readBottom (150);
        EXPECT_FALSE (readsNearly (seen, "dañado")) << seen;
        EXPECT_TRUE (statesSetAside (home).isEmpty());
        EXPECT_TRUE (program.endWith (SIGTERM)) << program.howItEnded();
    }
    saved = projectWithoutWindow (savedState (home));
    ASSERT_NE (saved, nullptr);
    EXPECT_TRUE (saved->isEquivalentTo (usersXml.get(), false));
    home.deleteRecursively();
}
