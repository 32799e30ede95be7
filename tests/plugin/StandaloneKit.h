#pragma once

// The built standalone program driven on an X display as a user drives it:
// started in a home of its own, its window found, sized, clicked and read
// back from the screen's pixels with tesseract, its options menu walked with
// the keys, and ended as a session ends it. Its state is read from the
// settings file it writes. Shared by the standalone's test programs.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

// Before the X headers, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace standalone_kit
{
    /** Output of a shell command, trimmed. */
    inline juce::String run (const juce::String& command)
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
    inline bool waitFor (Check check, int intervalMs = 100)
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
                ::unsetenv ("LC_ALL");
                ::unsetenv ("LC_MESSAGES");
                ::setenv ("LANG", locale.toRawUTF8(), 1);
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
        juce::String locale = "es_ES.UTF-8"; ///< the system's language the program starts in (its own language setting is automatic)

    private:
        pid_t pid = -1;
        int status = 0;
    };

    /** The plug-in's state as the program last saved it in its settings file. */
    inline std::unique_ptr<juce::XmlElement> savedState (const juce::File& home)
    {
        const auto file = home.getChildFile (".config").getChildFile ("Quillmere.settings");
        juce::PropertiesFile settings (file, {});
        juce::MemoryBlock data;
        if (! data.fromBase64Encoding (settings.getValue ("filterState")) || data.isEmpty())
            return nullptr;
        return juce::AudioProcessor::getXmlFromBinary (data.getData(), static_cast<int> (data.getSize()));
    }

    /** Runs the program once in home and ends it as a logout does, which
        leaves its own settings file there; the state it saved, or null. */
    inline std::unique_ptr<juce::XmlElement> stateOfAFirstRun (const juce::File& home)
    {
        Standalone program (home);
        if (! program.start() || ! program.endWith (SIGTERM))
            return nullptr;
        return savedState (home);
    }

    inline int savedWidth (const juce::File& home)
    {
        const auto state = savedState (home);
        const auto* window = state != nullptr ? state->getChildByName ("Ventana") : nullptr;
        return window != nullptr ? window->getIntAttribute ("ancho") : -1;
    }

    /** Writes the state back into the settings file, as the program keeps it. */
    inline void saveState (const juce::File& home, const juce::MemoryBlock& state)
    {
        juce::PropertiesFile settings (home.getChildFile (".config").getChildFile ("Quillmere.settings"), {});
        settings.setValue ("filterState", state.toBase64Encoding());
        settings.saveIfNeeded();
    }

    inline void saveState (const juce::File& home, const juce::XmlElement& state)
    {
        juce::MemoryBlock data;
        juce::AudioProcessor::copyXmlToBinary (state, data);
        saveState (home, data);
    }

    inline int savedTab (const juce::File& home)
    {
        const auto state = savedState (home);
        const auto* window = state != nullptr ? state->getChildByName ("Ventana") : nullptr;
        return window != nullptr ? window->getIntAttribute ("pestana", -1) : -1;
    }

    inline int savedStyle (const juce::File& home)
    {
        const auto state = savedState (home);
        return state != nullptr ? state->getIntAttribute ("style", -1) : -1;
    }

    /** Clicks the title bar's options button and walks down the menu that
        drops below it to an item (1 the first) with the keys, as a user with
        the keyboard (the menu, modal, takes the keys the window gets). */
    inline void chooseMenuItem (const Standalone& program, int item)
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

    inline bool resetQuestionShown() { return run ("xdotool search --name 'estado inicial' 2>/dev/null").isNotEmpty(); }

    inline bool quitQuestionShown() { return run ("xdotool search --name 'El estado no se ha guardado' 2>/dev/null").isNotEmpty(); }

    /** Answers the question shown when the state could not be saved with a
        key, as a user: a press that comes before the question holds the
        focus (a program busy drawing its listen tab) is lost, and the user
        presses again once it is plain the question is still there. */
    inline bool answerQuitQuestion (const juce::String& key)
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            run ("xdotool search --name 'El estado no se ha guardado' windowfocus --sync 2>/dev/null");
            run ("xdotool key " + key);
            for (int waited = 0; waited < 5000; waited += 100)
            {
                if (! quitQuestionShown())
                    return true;
                juce::Thread::sleep (100);
            }
        }
        return false;
    }

    /** The text without its blanks: OCR splits and joins words at will, and reads "_" as a blank. */
    inline juce::String withoutBlanks (const juce::String& text) { return text.removeCharacters (" _\t\r\n"); }

    /** Whether the text read holds wanted (blanks aside) with at most a few
        characters misread, dropped or added: OCR gets a random folder name's
        letters and digits wrong now and then. */
    inline bool readsNearly (const juce::String& read, const juce::String& wanted, int misreads = 2)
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
    inline bool resetAndAnswer (const Standalone& program, int resetItem, const juce::String& key)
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

    inline juce::File freshHome()
    {
        auto home = juce::File::createTempFile ("standalone-home");
        home.createDirectory();
        return home;
    }

    /** The settings folder's files whose names say they hold a state the
        program could not read, newest name last. */
    inline juce::Array<juce::File> statesSetAside (const juce::File& home)
    {
        auto files = home.getChildFile (".config").findChildFiles (juce::File::findFiles, false, "Quillmere.settings.ilegible-*");
        files.sort();
        return files;
    }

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
            // The server writes its display, then a line break, once it takes
            // clients; it ends itself when the pipe is closed before the break.
            char number[16] = {};
            ssize_t got = 0;
            while (got < (ssize_t) sizeof (number) - 1 && std::strchr (number, '\n') == nullptr)
            {
                const auto more = ::read (ready[0], number + got, sizeof (number) - 1 - (size_t) got);
                if (more <= 0)
                    break;
                got += more;
            }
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
} // namespace standalone_kit
