// The built standalone program on the test's X display, as a user's session
// ends it: a change made in the window, then SIGTERM (logout, shutdown),
// SIGINT (Ctrl+C) or SIGHUP (closed terminal), then a new start that must
// show the change. And the options menu's reset, which asks first and can
// be taken back. And a state the disk refuses: told in the window, before
// the window goes, and on the standard error at a signal. The program runs
// in a home of its own; the state is read from the settings file it writes.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include "../core/DamagedChapter.h"
#include "../platform/SmallDisk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    /** Output of a shell command, trimmed. */
    juce::String run (const juce::String& command)
    {
        juce::String out;
        if (auto* pipe = ::popen (command.toRawUTF8(), "r"))
        {
            char buffer[512];
            while (std::fgets (buffer, sizeof (buffer), pipe) != nullptr)
                out << buffer;
            ::pclose (pipe);
        }
        return out.trim();
    }

    /** Polls until the check holds; false after about 60 s. */
    template <typename Check>
    bool waitFor (Check check, int intervalMs = 100)
    {
        for (int waited = 0; waited < 60000; waited += intervalMs)
        {
            if (check())
                return true;
            juce::Thread::sleep (intervalMs);
        }
        return false;
    }

    class Standalone
    {
    public:
        explicit Standalone (const juce::File& homeToUse) : home (homeToUse) {}
        ~Standalone() { stop(); }

        /** Starts the program and waits for its window. */
        bool start()
        {
            pid = ::fork();
            if (pid == 0)
            {
                ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
                ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
                ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
                ::setenv ("LANG", "es_ES.UTF-8", 1);
                const auto log = home.getChildFile ("out.log").getFullPathName();
                if (std::freopen (log.toRawUTF8(), "a", stdout) == nullptr || std::freopen (log.toRawUTF8(), "a", stderr) == nullptr)
                    ::_exit (126);
                ::execl (QUILLMERE_STANDALONE, QUILLMERE_STANDALONE, static_cast<char*> (nullptr));
                ::_exit (127);
            }
            return pid > 0 && waitFor ([this] {
                // This run's window: one of a program that just ended may still be listed.
                window = run ("xdotool search --onlyvisible --pid " + juce::String (pid)
                              + " --name '^Quillmere$' 2>/dev/null").upToFirstOccurrenceOf ("\n", false, false);
                return window.isNotEmpty() || ! running();
            }, 5) && window.isNotEmpty();
        }

        bool running() { return pid > 0 && ::waitpid (pid, &status, WNOHANG) == 0; }

        /** Sends the signal and waits for the end; true for a normal exit with status 0. */
        bool endWith (int signal)
        {
            if (pid <= 0)
                return false;
            ::kill (pid, signal);
            const bool ended = waitFor ([this] { return ::waitpid (pid, &status, WNOHANG) == pid; });
            pid = -1;
            return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0;
        }

        /** The exit status of a run that ended normally, else -1. */
        int exitStatus() const { return WIFEXITED (status) ? WEXITSTATUS (status) : -1; }

        /** How the last run ended, for a failure's message. */
        juce::String howItEnded() const
        {
            if (WIFSIGNALED (status))
                return "killed by signal " + juce::String (WTERMSIG (status));
            return "exit status " + juce::String (WIFEXITED (status) ? WEXITSTATUS (status) : -1);
        }

        /** Waits until the program has done all it had to do after its start
            (its processor time stands still for half a second), as a user
            who resizes the window once it is up. */
        bool waitUntilIdle() const
        {
            const auto cpuTicks = [this]
            {
                const auto fields = juce::StringArray::fromTokens (
                    juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString().fromLastOccurrenceOf (")", false, false), " ", {});
                return fields.size() > 13 ? fields[11].getLargeIntValue() + fields[12].getLargeIntValue() : -1;
            };
            int64_t last = -1;
            int still = 0;
            return waitFor ([&]
            {
                const auto now = cpuTicks();
                still = (now >= 0 && now == last) ? still + 1 : 0;
                last = now;
                return still >= 5;
            });
        }

        /** Holds the program still (a busy or swapped-out program), and lets it go on. */
        void pause() const { ::kill (pid, SIGSTOP); }
        void resume() const { ::kill (pid, SIGCONT); }

        /** Sends the signal to a paused program, lets it go on, and waits as endWith does. */
        bool endPausedWith (int signal)
        {
            ::kill (pid, signal);
            resume();
            return endWith (0); // signal 0 sends nothing: the first one is already there
        }

        void stop()
        {
            if (pid > 0)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                pid = -1;
            }
        }

        /** The window's size as the X server has it, "WxH". */
        juce::String size() const
        {
            return run ("xdotool getwindowgeometry " + window + " | sed -n 's/.*Geometry: //p'");
        }

        /** Resizes the window as a user dragging its corner, and waits until the server has it. */
        bool resizeTo (int width, int height)
        {
            const auto wanted = juce::String (width) + "x" + juce::String (height);
            run ("xdotool windowsize " + window + " " + juce::String (width) + " " + juce::String (height));
            return waitFor ([&] { return size() == wanted; });
        }

        /** Clicks the close button at the right end of the title bar, as a user. */
        void clickCloseButton() const
        {
            waitUntilIdle();
            const int width = size().upToFirstOccurrenceOf ("x", false, false).getIntValue();
            run ("xdotool mousemove --window " + window + " " + juce::String (width - 14) + " 12 click 1");
        }

        int height() const { return size().fromFirstOccurrenceOf ("x", false, false).getIntValue(); }

        /** The window's place and size on the screen as the X server has it. */
        juce::Rectangle<int> screenBounds() const
        {
            const auto geometry = run ("xdotool getwindowgeometry --shell " + window);
            juce::StringPairArray values;
            for (const auto& line : juce::StringArray::fromLines (geometry))
                values.set (line.upToFirstOccurrenceOf ("=", false, false), line.fromFirstOccurrenceOf ("=", false, false));
            return { values["X"].getIntValue(), values["Y"].getIntValue(), values["WIDTH"].getIntValue(), values["HEIGHT"].getIntValue() };
        }

        /** The text tesseract reads in the window's top rows (title bar and
            what is shown right below it), from the screen's pixels. */
        juce::String readTop (int rows) const { return readRows (0, rows); }

        /** The text tesseract reads in the window's last rows, from the screen's pixels. */
        juce::String readBottom (int rows) const { return readRows (height() - rows, rows); }

        /** The text tesseract reads in rows of the window from the screen's
            pixels: only what the screen shows of them. */
        juce::String readRows (int top, int rows) const
        {
            Display* display = XOpenDisplay (nullptr);
            if (display == nullptr)
                return {};
            const auto root = DefaultRootWindow (display);
            int x = 0, y = 0;
            Window child {};
            XTranslateCoordinates (display, (Window) window.getLargeIntValue(), root, 0, top, &x, &y, &child);
            // What of the window the screen shows.
            const int width = juce::jmin (size().upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                                          DisplayWidth (display, DefaultScreen (display)) - x);
            rows = juce::jmin (rows, DisplayHeight (display, DefaultScreen (display)) - y);
            XImage* shot = width > 0 && rows > 0 && x >= 0 && y >= 0
                               ? XGetImage (display, root, x, y, (unsigned) width, (unsigned) rows, AllPlanes, ZPixmap)
                               : nullptr;
            if (shot == nullptr)
            {
                XCloseDisplay (display);
                return {};
            }
            constexpr int scale = 3; // tesseract reads small print better larger
            juce::Image picture (juce::Image::RGB, width * scale, rows * scale, false);
            {
                juce::Graphics g (picture);
                for (int y = 0; y < rows; ++y)
                    for (int x = 0; x < width; ++x)
                    {
                        const auto pixel = XGetPixel (shot, x, y);
                        g.setColour (juce::Colour ((juce::uint8) (pixel >> 16), (juce::uint8) (pixel >> 8), (juce::uint8) pixel));
                        g.fillRect (x * scale, y * scale, scale, scale);
                    }
            }
            XDestroyImage (shot);
            XCloseDisplay (display);
            const auto file = home.getChildFile ("ventana.png");
            file.deleteFile();
            {
                juce::FileOutputStream out (file);
                if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (picture, out))
                    return {};
            }
            // One thread: OpenMP's spinning workers make a busy machine's read take minutes.
            return run ("OMP_THREAD_LIMIT=1 tesseract " + file.getFullPathName().quoted() + " stdout --psm 6 2>/dev/null");
        }

        const juce::File home;
        juce::String window;

    private:
        pid_t pid = -1;
        int status = 0;
    };

    /** The plug-in's state as the program last saved it in its settings file. */
    std::unique_ptr<juce::XmlElement> savedState (const juce::File& home)
    {
        const auto file = home.getChildFile (".config").getChildFile ("Quillmere.settings");
        juce::PropertiesFile settings (file, {});
        juce::MemoryBlock data;
        if (! data.fromBase64Encoding (settings.getValue ("filterState")) || data.isEmpty())
            return nullptr;
        return juce::AudioProcessor::getXmlFromBinary (data.getData(), static_cast<int> (data.getSize()));
    }

    int savedWidth (const juce::File& home)
    {
        const auto state = savedState (home);
        const auto* window = state != nullptr ? state->getChildByName ("Ventana") : nullptr;
        return window != nullptr ? window->getIntAttribute ("ancho") : -1;
    }

    /** Writes the state back into the settings file, as the program keeps it. */
    void saveState (const juce::File& home, const juce::XmlElement& state)
    {
        juce::MemoryBlock data;
        juce::AudioProcessor::copyXmlToBinary (state, data);
        juce::PropertiesFile settings (home.getChildFile (".config").getChildFile ("Quillmere.settings"), {});
        settings.setValue ("filterState", data.toBase64Encoding());
        settings.saveIfNeeded();
    }

    int savedTab (const juce::File& home)
    {
        const auto state = savedState (home);
        const auto* window = state != nullptr ? state->getChildByName ("Ventana") : nullptr;
        return window != nullptr ? window->getIntAttribute ("pestana", -1) : -1;
    }

    int savedStyle (const juce::File& home)
    {
        const auto state = savedState (home);
        return state != nullptr ? state->getIntAttribute ("style", -1) : -1;
    }

    /** Clicks the title bar's options button and walks down the menu that
        drops below it to an item (1 the first) with the keys, as a user with
        the keyboard (the menu, modal, takes the keys the window gets). */
    void chooseMenuItem (const Standalone& program, int item)
    {
        const auto shown = [] { return run ("xdotool search --onlyvisible --maxdepth 1 --name '' 2>/dev/null | wc -l").getIntValue(); };
        program.waitUntilIdle(); // the click goes to a program that is up, not one still laying out
        const int before = shown();
        run ("xdotool mousemove --window " + program.window + " 30 12 click 1");
        waitFor ([&] { return shown() > before; }); // the menu's own window
        program.waitUntilIdle();                     // ... painted and taking keys
        juce::String keys;
        for (int i = 0; i < item; ++i)
            keys << " Down";
        run ("xdotool key --delay 60" + keys + " Return");
        program.waitUntilIdle(); // the keys, and what the item does, are done
    }

    bool resetQuestionShown() { return run ("xdotool search --name 'estado inicial' 2>/dev/null").isNotEmpty(); }

    bool quitQuestionShown() { return run ("xdotool search --name 'El estado no se ha guardado' 2>/dev/null").isNotEmpty(); }

    /** The text without its blanks: OCR splits and joins words at will, and reads "_" as a blank. */
    juce::String withoutBlanks (const juce::String& text) { return text.removeCharacters (" _\t\r\n"); }

    /** Whether the text read holds wanted (blanks aside) with at most a few
        characters misread, dropped or added: OCR gets a random folder name's
        letters and digits wrong now and then. */
    bool readsNearly (const juce::String& read, const juce::String& wanted, int misreads = 2)
    {
        const auto characters = [] (const juce::String& text)
        {
            std::vector<juce::juce_wchar> all;
            const auto kept = withoutBlanks (text); // outlives the pointer walking it
            for (auto c = kept.getCharPointer(); ! c.isEmpty(); ++c)
                all.push_back (*c);
            return all;
        };
        const auto t = characters (read), w = characters (wanted);
        // Edits to match w's first j characters against text ending here; a match may start anywhere.
        std::vector<int> before (w.size() + 1), now (w.size() + 1);
        for (size_t j = 0; j <= w.size(); ++j)
            before[j] = (int) j;
        int best = before[w.size()];
        for (const auto c : t)
        {
            now[0] = 0;
            for (size_t j = 1; j <= w.size(); ++j)
                now[j] = std::min ({ before[j - 1] + (c == w[j - 1] ? 0 : 1), before[j] + 1, now[j - 1] + 1 });
            best = std::min (best, now[w.size()]);
            std::swap (before, now);
        }
        return best <= misreads;
    }

    /** Chooses the reset from the options menu and answers its question with
        a key. Keys typed while the menu is still coming up can be lost on a
        busy machine, as a user's can: then the user closes what is open and
        chooses again. */
    bool resetAndAnswer (const Standalone& program, int resetItem, const juce::String& key)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            chooseMenuItem (program, resetItem);
            // The program has done all the keys asked: the question shows now or never.
            bool shown = false;
            for (int waited = 0; waited < 5000 && ! (shown = resetQuestionShown()); waited += 100)
                juce::Thread::sleep (100);
            if (shown)
            {
                run ("xdotool key " + key); // the question, modal, takes the keys the window gets
                return waitFor ([] { return ! resetQuestionShown(); });
            }
            run ("xdotool key Escape");
        }
        return false;
    }

    juce::File freshHome()
    {
        auto home = juce::File::createTempFile ("standalone-home");
        home.createDirectory();
        return home;
    }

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
    /** The settings folder's files whose names say they hold a state the
        program could not read, newest name last. */
    juce::Array<juce::File> statesSetAside (const juce::File& home)
    {
        auto files = home.getChildFile (".config").findChildFiles (juce::File::findFiles, false, "Quillmere.settings.ilegible-*");
        files.sort();
        return files;
    }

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
    /** An X server of its own with one screen of a laptop's size, for one
        scope: the program, xdotool and the screen reads of this test go to it. */
    struct LaptopScreen
    {
        LaptopScreen (int widthToUse, int heightToUse) : width (widthToUse), height (heightToUse)
        {
            int ready[2];
            if (::pipe (ready) != 0)
                return;
            server = ::fork();
            if (server == 0)
            {
                ::dup2 (ready[1], 3);
                const auto screen = juce::String (width) + "x" + juce::String (height) + "x24";
                ::execlp ("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.toRawUTF8(), "-nolisten", "tcp",
                          static_cast<char*> (nullptr));
                ::_exit (127);
            }
            ::close (ready[1]);
            char number[16] = {};
            const auto got = ::read (ready[0], number, sizeof (number) - 1); // the server writes its display once it takes clients
            ::close (ready[0]);
            if (server > 0 && got > 0)
            {
                const char* before = std::getenv ("DISPLAY");
                previousDisplay = before != nullptr ? before : "";
                ::setenv ("DISPLAY", (":" + juce::String (number).trim()).toRawUTF8(), 1);
                up = true;
            }
        }

        ~LaptopScreen()
        {
            if (up)
                ::setenv ("DISPLAY", previousDisplay.toRawUTF8(), 1);
            if (server > 0)
            {
                ::kill (server, SIGTERM);
                ::waitpid (server, nullptr, 0);
            }
        }

        /** Whether the rectangle lies wholly on the screen. */
        bool holds (juce::Rectangle<int> r) const { return juce::Rectangle<int> (0, 0, width, height).contains (r); }

        const int width, height;
        bool up = false;

    private:
        pid_t server = -1;
        juce::String previousDisplay;
    };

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
            // A key that comes while the question is still taking the focus
            // from the window is lost, as a user's is: the user presses again.
            for (int press = 0; press < 5 && quitQuestionShown(); ++press)
            {
                run ("xdotool search --name 'El estado no se ha guardado' windowfocus --sync 2>/dev/null");
                run ("xdotool key Return");
                for (int waited = 0; waited < 3000 && quitQuestionShown(); waited += 100)
                    juce::Thread::sleep (100);
            }
            ASSERT_FALSE (quitQuestionShown());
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
