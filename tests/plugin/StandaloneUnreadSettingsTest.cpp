// The settings file the standalone program finds at its start holds the
// user's project (a book chapter and a generated piece). Whatever of
// it the program does not read whole, the damaged file, cut, not XML, its
// state value damaged, or a state the plug-in refuses, stays on the disk
// byte for byte under a name that says so before anything is saved over
// it; the window says where, in the user's language; new work then saves
// as usual and is there at the next start. Where no copy can be made,
// nothing is written over the file and the window says why.

#include "StandaloneKit.h"

#include "../core/DamagedChapter.h"
#include "../platform/SmallDisk.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

using namespace standalone_kit;

namespace
{
    /** A user's project (a long chapter and a generated piece) as the
        plug-in hands it over, written once by a program of its own, which
        runs in a home of its own. */
    const juce::MemoryBlock& usersProject()
    {
        static const juce::MemoryBlock state = []
        {
            const auto home = freshHome();
            const auto file = home.getChildFile ("proyecto.dat");
            run ("HOME=" + home.getFullPathName().quoted() + " XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName().quoted()
                 + " XDG_DATA_HOME=" + home.getChildFile (".local/share").getFullPathName().quoted() + " "
                 + juce::String (QUILLMERE_WRITE_USER_PROJECT) + " " + file.getFullPathName().quoted());
            juce::MemoryBlock bytes;
            file.loadFileAsData (bytes);
            home.deleteRecursively();
            return bytes;
        }();
        return state;
    }

    std::string textOf (const juce::MemoryBlock& bytes) { return { static_cast<const char*> (bytes.getData()), bytes.getSize() }; }

    /** The XML text inside a state block of JUCE's binary form. */
    std::string xmlOf (const juce::MemoryBlock& state) { return textOf (state).substr (8, state.getSize() - 9); }

    /** A state block of JUCE's binary form around text as it is: the magic
        number and the length, 32-bit little-endian, the text and a zero. */
    juce::MemoryBlock stateBlock (const std::string& text)
    {
        juce::MemoryOutputStream out;
        out.writeInt (0x21324356);
        out.writeInt (static_cast<int> (text.size() + 1));
        out.write (text.data(), text.size());
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    /** The text with what is inserted before the first at. */
    std::string insertedBefore (std::string text, const std::string& at, const std::string& what)
    {
        const auto where = text.find (at);
        EXPECT_NE (where, std::string::npos) << at;
        return where == std::string::npos ? text : text.insert (where, what);
    }

    /** Where the state value's text begins in a settings file. */
    size_t stateValueAt (const std::string& settings)
    {
        const std::string key = "name=\"filterState\" val=\"";
        const auto at = settings.find (key);
        EXPECT_NE (at, std::string::npos);
        return at == std::string::npos ? 0 : at + key.size();
    }

    /** Bytes that are not XML nor the library's binary settings, the same at every run. */
    std::string notXml (int size)
    {
        juce::Random random (56);
        std::string bytes;
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char> (random.nextInt (256));
        bytes[0] = '\x01';
        return bytes;
    }

    juce::File settingsFileOf (const juce::File& home) { return home.getChildFile (".config").getChildFile ("Quillmere.settings"); }

    /** The settings file as the program leaves it, holding state. */
    std::string settingsHolding (const juce::File& home, const juce::MemoryBlock& state)
    {
        saveState (home, state);
        return settingsFileOf (home).loadFileAsString().toStdString();
    }

    /** The state with a document type declaration before its project: one the plug-in refuses. */
    juce::MemoryBlock withDocumentType (const juce::MemoryBlock& state)
    {
        return stateBlock (insertedBefore (xmlOf (state), "<MelvaneProject", "<!DOCTYPE MelvaneProject>"));
    }
}

TEST (StandaloneUnreadSettings, WhatTheStartDoesNotReadIsKeptAsItWasToldAndNewWorkSavesAndComesBack)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "run under xvfb-run";
    ASSERT_TRUE (juce::File ("/usr/bin/tesseract").existsAsFile()) << "tools/install-packages.sh installs tesseract-ocr";
    const auto home = freshHome();
    const auto settingsFile = settingsFileOf (home);
    // The program's own settings file (audio devices, window) to put the project in.
    ASSERT_NE (stateOfAFirstRun (home), nullptr) << home.getChildFile ("out.log").loadFileAsString();
    const auto& project = usersProject();
    ASSERT_GT (project.getSize(), 300000u) << "the user's project was not written";
    const auto projectXml = xmlOf (project);
    const auto whole = settingsHolding (home, project);
    RecordProperty ("users_project_bytes", static_cast<int> (project.getSize()));
    RecordProperty ("settings_file_bytes", static_cast<int> (whole.size()));
    const auto valueAt = stateValueAt (whole);
    const auto headerAt = whole.find ('.', valueAt) + 1; // past the length mark "<bytes>."
    ASSERT_NE (projectXml.find ("<Part"), std::string::npos) << "no piece in the project";
    ASSERT_FALSE (refused_states::withDamagedChapter (project).isEmpty()) << "the chapter is no longer saved as a long text";

    const auto withChar = [] (std::string text, size_t at, char c) { text[at] = c; return text; };
    const auto withState = [&] (const juce::MemoryBlock& state) { return settingsHolding (home, state); };
    const char* spanishKept = "se conserva tal cual";
    const char* englishKept = "is kept as it was";
    const struct
    {
        const char* damage;
        std::string settings;
        bool english;
    } cases[] = {
        // The file itself.
        { "a Base64 character of the state's header", withChar (whole, headerAt + 2, whole[headerAt + 2] == 'A' ? 'B' : 'A'), false },
        { "one character of the markup", withChar (whole, valueAt - 2, '!'), false },
        { "the state value's attribute name", withChar (whole, valueAt - 4, 'e'), false },
        { "the state entry's name attribute", withChar (whole, whole.rfind ("name=", valueAt) + 1, 'o'), false },
        { "the state entry's element name", withChar (whole, whole.rfind ("<VALUE", valueAt) + 5, 'F'), false },
        { "a state value character no Base64 has", withChar (whole, valueAt + (whole.size() - valueAt) / 2, '!'), false },
        { "cut to half", whole.substr (0, whole.size() / 2), true },
        { "not XML", notXml (3000), false },
        { "not XML after the document", whole + notXml (3000), false },
        // The state in it, as the plug-in reads it.
        { "a Base64 character of the chapter", withState (refused_states::withDamagedChapter (project)), false },
        { "the state cut short", withState (juce::MemoryBlock (project.getData(), project.getSize() / 2)), false },
        { "a document type declaration", withState (withDocumentType (project)), true },
        { "a processing instruction",
          withState (stateBlock (insertedBefore (projectXml, "<Ventana", "<?quillmere nota?>"))), false },
        { "an undeclared entity",
          withState (stateBlock (insertedBefore (projectXml, " tempo=", " nota=\"&nada;\""))), false },
    };
    // One case's failure ends that case only.
    const auto check = [&] (const auto& c)
    {
        ASSERT_TRUE (settingsFile.replaceWithData (c.settings.data(), c.settings.size()));
        const auto asideBefore = statesSetAside (home);
        {
            Standalone program (home);
            program.locale = c.english ? "en_US.UTF-8" : "es_ES.UTF-8";
            ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
            ASSERT_TRUE (program.waitUntilIdle());

            // Kept byte for byte, before anything was saved over it.
            const auto aside = statesSetAside (home);
            ASSERT_EQ (aside.size(), asideBefore.size() + 1);
            juce::MemoryBlock kept;
            ASSERT_TRUE (aside.getLast().loadFileAsData (kept));
            EXPECT_TRUE (textOf (kept) == c.settings) << kept.getSize() << " bytes kept of " << c.settings.size();

            // The window says where, on the listen tab's status line, in the user's language.
            const auto seen = program.readBottom (150);
            EXPECT_TRUE (readsNearly (seen, c.english ? englishKept : spanishKept)) << seen;
            // A name of 43 characters wrapped at its dashes: OCR misreads a few.
            EXPECT_TRUE (readsNearly (seen, aside.getLast().getFileName(), 3)) << aside.getLast().getFileName() << " in\n" << seen;

            // New work: saved as usual when the window is closed.
            ASSERT_TRUE (program.resizeTo (930, 760));
            program.clickCloseButton();
            EXPECT_TRUE (program.endWith (0)) << program.howItEnded();
        }
        EXPECT_NEAR (savedWidth (home), 930, 16);
        {
            // And back at the next start, with nothing more to keep.
            Standalone program (home);
            ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
            EXPECT_TRUE (program.size().startsWith ("930x")) << program.size();
            ASSERT_TRUE (program.endWith (SIGTERM)) << program.howItEnded();
        }
        EXPECT_EQ (statesSetAside (home).size(), asideBefore.size() + 1);
        EXPECT_NEAR (savedWidth (home), 930, 16);
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.damage);
        check (c);
    }
    home.deleteRecursively();
}

TEST (StandaloneUnreadSettings, WhereNoCopyCanBeMadeNothingIsWrittenOverTheFileAndTheWindowSaysWhy)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "run under xvfb-run";
    ASSERT_TRUE (juce::File ("/usr/bin/tesseract").existsAsFile()) << "tools/install-packages.sh installs tesseract-ocr";
    const auto& project = usersProject();
    ASSERT_GT (project.getSize(), 300000u) << "the user's project was not written";
    const struct
    {
        const char* damage;
        std::function<juce::MemoryBlock()> state; ///< the state the file holds
        bool cut;                                 ///< the file cut to half
        const char* statusSays;                   ///< what the status line says of the copies
    } cases[] = {
        // The file does not parse: no copy of it could be made.
        { "cut to half", [&] { return project; }, true, "No se ha podido guardar una copia" },
        // The plug-in refuses the state and keeps its own copy in the data folder.
        { "a document type declaration",
          [&] { return withDocumentType (project); }, false, "estado-" },
    };
    const auto check = [&] (const auto& c)
    {
        const auto home = freshHome();
        const auto config = home.getChildFile (".config");
        const auto settingsFile = settingsFileOf (home);
        testing_support::SmallDisk disk (config, "2m");
        if (! disk.mounted)
            GTEST_SKIP() << "cannot mount a small disk here";
        ASSERT_NE (stateOfAFirstRun (home), nullptr) << home.getChildFile ("out.log").loadFileAsString();
        const auto whole = settingsHolding (home, c.state());
        const auto damaged = c.cut ? whole.substr (0, whole.size() / 2) : whole;
        ASSERT_TRUE (settingsFile.replaceWithData (damaged.data(), damaged.size()));
        ASSERT_TRUE (disk.fill());
        const auto fileAsItWas = [&]
        {
            juce::MemoryBlock now;
            return settingsFile.loadFileAsData (now) && textOf (now) == damaged;
        };

        Standalone program (home);
        ASSERT_TRUE (program.start()) << home.getChildFile ("out.log").loadFileAsString();
        ASSERT_TRUE (program.waitUntilIdle());
        EXPECT_TRUE (statesSetAside (home).isEmpty());

        // The window says why: under the title bar, the file and the
        // system's reason; and on the status line, what was kept.
        const auto reason = juce::String (std::strerror (ENOSPC));
        const auto top = program.readTop (26 + 78);
        EXPECT_TRUE (readsNearly (top, settingsFile.getFullPathName() + ":")) << top;
        EXPECT_TRUE (readsNearly (top, reason)) << top;
        const auto bottom = program.readBottom (150);
        EXPECT_TRUE (readsNearly (bottom, c.statusSays)) << bottom;

        // The timed saves (every 3 s) and the close button write nothing
        // over it; the user is asked before the program goes without its
        // state, and stays.
        juce::Thread::sleep (4000);
        EXPECT_TRUE (fileAsItWas());
        program.clickCloseButton();
        ASSERT_TRUE (waitFor (quitQuestionShown)) << home.getChildFile ("out.log").loadFileAsString();
        ASSERT_TRUE (answerQuitQuestion ("Return"));
        EXPECT_TRUE (fileAsItWas());

        // Room again: the next timed save keeps the file aside first, then
        // saves; the notice goes and the status line names the copy.
        ASSERT_TRUE (config.getChildFile (testing_support::SmallDisk::fillerName).deleteFile());
        ASSERT_TRUE (waitFor ([&] { return statesSetAside (home).size() == 1; }));
        juce::MemoryBlock kept;
        ASSERT_TRUE (statesSetAside (home).getFirst().loadFileAsData (kept));
        EXPECT_TRUE (textOf (kept) == damaged) << kept.getSize() << " bytes kept of " << damaged.size();
        EXPECT_TRUE (waitFor ([&] { return ! readsNearly (program.readTop (26 + 78), reason); }, 2000)) << program.readTop (26 + 78);
        EXPECT_TRUE (readsNearly (program.readBottom (150), statesSetAside (home).getFirst().getFileName())) << program.readBottom (150);
        ASSERT_TRUE (program.resizeTo (930, 700));
        program.clickCloseButton();
        EXPECT_TRUE (program.endWith (0)) << program.howItEnded();
        EXPECT_NEAR (savedWidth (home), 930, 16);
        home.deleteRecursively();
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.damage);
        check (c);
    }
}
