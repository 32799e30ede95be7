// The program's one writer of whole files on a nearly full disk: each way of
// writing (one buffer, a copy, a stream of blocks with a seek back, as a WAV
// writer does) fails, leaves the old file byte for byte and no temporary
// file, and gives the system's reason; with room, the file is complete.
// A file reached through a link is written where the system's own open of
// that path would write it, and nowhere else: a link another user planted in
// a shared sticky folder is refused as the kernel refuses it, and a link's
// text is read as the kernel reads it (no home folder in "~", ".." after the
// folder a link reached). The temporaries of saves killed mid-write go at
// the next save of that file.

#include "platform/AtomicFile.h"
#include "tests/TestEnvironment.h"
#include "tests/platform/PlantedLinks.h"
#include "tests/platform/SmallDisk.h"
#include "tests/platform/WritingWays.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    using testing_support::SmallDisk;
    using testing_support::bytesOf;
    using testing_support::pattern;
    using testing_support::ways;
}

TEST (AtomicFile, EveryWayOfWritingKeepsTheOldFileOnANearlyFullDisk)
{
    const auto reason = juce::String (std::strerror (ENOSPC));
    for (const auto& way : ways())
    {
        for (const juce::int64 room : { 0, 4096, 12288 })
        {
            SCOPED_TRACE (juce::String (way.name) + ", " + juce::String (room) + " bytes left");
            const auto source = testing_support::freshFolder ("fuente").getChildFile ("nuevo.bin");
            const auto fresh = pattern (40000, 'n');
            ASSERT_TRUE (source.replaceWithData (fresh.getData(), fresh.getSize()));

            const auto folder = testing_support::freshFolder ("disco");
            SmallDisk disk (folder, "256k");
            if (! disk.mounted)
                GTEST_SKIP() << "cannot mount a small disk here";
            const auto target = folder.getChildFile ("datos.bin");
            const auto old = pattern (9000, 'v');
            ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
            ASSERT_TRUE (disk.fill (room));

            const auto result = way.write (target, fresh, source);

            EXPECT_TRUE (result.failed());
            EXPECT_EQ (result.getErrorMessage(), reason);
            EXPECT_TRUE (bytesOf (target) == old) << target.getSize() << " bytes now";
            EXPECT_EQ (disk.namesHeld(), juce::StringArray { "datos.bin" });
            EXPECT_EQ (platform::describeWriteFailure (target, result), target.getFullPathName() + ": " + reason);

            // Room again: the same write puts the whole new file in place.
            folder.getChildFile (SmallDisk::fillerName).deleteFile();
            EXPECT_TRUE (way.write (target, fresh, source).wasOk());
            EXPECT_TRUE (bytesOf (target) == fresh);
            EXPECT_EQ (disk.namesHeld(), juce::StringArray { "datos.bin" });
        }
    }
}

TEST (AtomicFile, AStreamNeverCommittedLeavesNothing)
{
    const auto folder = testing_support::freshFolder ("sin-commit");
    const auto target = folder.getChildFile ("datos.bin");
    ASSERT_TRUE (target.replaceWithText ("antes"));
    {
        platform::AtomicFileOutput out (target);
        ASSERT_TRUE (out.ok());
        EXPECT_TRUE (out.write ("a medias", 8));
    }
    EXPECT_EQ (target.loadFileAsString(), "antes");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (AtomicFile, AFileReachedThroughALinkIsWrittenWhereTheLinkPoints)
{
    // The user keeps the real file elsewhere (a synced folder, dotfiles) and
    // a link in its usual place: every way of writing keeps the link and
    // puts the bytes in the linked file.
    const struct { const char* name; int hops; bool relative; } cases[] = {
        { "a link to a file in another folder", 1, false },
        { "a relative link", 1, true },
        { "a link to a link to a file", 2, true },
    };
    for (const auto& way : ways())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (way.name) + ", " + c.name);
            const auto source = testing_support::freshFolder ("fuente").getChildFile ("nuevo.bin");
            const auto fresh = pattern (30000, 'n');
            ASSERT_TRUE (source.replaceWithData (fresh.getData(), fresh.getSize()));

            const auto realFolder = testing_support::freshFolder ("real");
            const auto real = realFolder.getChildFile ("datos.bin");
            const auto old = pattern (9000, 'v');
            ASSERT_TRUE (real.replaceWithData (old.getData(), old.getSize()));

            const auto linkFolder = c.relative ? realFolder : testing_support::freshFolder ("enlaces");
            auto pointsTo = real;
            juce::File link;
            for (int hop = 0; hop < c.hops; ++hop)
            {
                link = linkFolder.getChildFile ("enlace" + juce::String (hop) + ".bin");
                const auto text = c.relative ? pointsTo.getFileName() : pointsTo.getFullPathName();
                ASSERT_EQ (::symlink (text.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
                pointsTo = link;
            }

            EXPECT_TRUE (way.write (link, fresh, source).wasOk());
            EXPECT_TRUE (link.isSymbolicLink());
            EXPECT_TRUE (bytesOf (real) == fresh) << real.getSize() << " bytes in the linked file";
            EXPECT_EQ (realFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"),
                       c.relative ? 1 + c.hops : 1); // no temporary left beside it
        }
    }
}

TEST (AtomicFile, ALinkThatDanglesOrNamesAFolder)
{
    for (const auto& way : ways())
    {
        SCOPED_TRACE (way.name);
        const auto source = testing_support::freshFolder ("fuente").getChildFile ("nuevo.bin");
        const auto fresh = pattern (5000, 'n');
        ASSERT_TRUE (source.replaceWithData (fresh.getData(), fresh.getSize()));
        const auto folder = testing_support::freshFolder ("enlaces");

        // Dangling: the file is made where the link points, as a shell's
        // redirection does, and the link then reaches it.
        const auto missing = folder.getChildFile ("aun-no.bin");
        const auto dangling = folder.getChildFile ("colgante.bin");
        ASSERT_EQ (::symlink ("aun-no.bin", dangling.getFullPathName().toRawUTF8()), 0);
        EXPECT_TRUE (way.write (dangling, fresh, source).wasOk());
        EXPECT_TRUE (dangling.isSymbolicLink());
        EXPECT_TRUE (bytesOf (missing) == fresh);

        // Pointing into a folder that does not exist: nothing is made, the link stays.
        const auto nowhere = folder.getChildFile ("a-ninguna-parte.bin");
        ASSERT_EQ (::symlink ("no-hay/datos.bin", nowhere.getFullPathName().toRawUTF8()), 0);
        platform::FileWriteFailure failure {};
        auto result = way.write (nowhere, fresh, source);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), juce::String (std::strerror (ENOENT)));
        EXPECT_TRUE (nowhere.isSymbolicLink());

        // Naming a folder: refused as a folder of that name is, the folder and the link untouched.
        const auto inner = folder.getChildFile ("carpeta");
        ASSERT_TRUE (inner.getChildFile ("dentro.txt").create().wasOk());
        const auto toFolder = folder.getChildFile ("a-carpeta.bin");
        ASSERT_EQ (::symlink ("carpeta", toFolder.getFullPathName().toRawUTF8()), 0);
        result = platform::writeFileAtomicallyChecked (toFolder, fresh.getData(), fresh.getSize(), &failure);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (failure, platform::FileWriteFailure::isFolder);
        EXPECT_EQ (result.getErrorMessage(), juce::String (std::strerror (EISDIR)));
        EXPECT_TRUE (way.write (toFolder, fresh, source).failed());
        EXPECT_TRUE (toFolder.isSymbolicLink());
        EXPECT_TRUE (inner.isDirectory());
        EXPECT_EQ (inner.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);

        // A loop of links: refused with the system's reason.
        const auto loopA = folder.getChildFile ("bucle-a"), loopB = folder.getChildFile ("bucle-b");
        ASSERT_EQ (::symlink ("bucle-b", loopA.getFullPathName().toRawUTF8()), 0);
        ASSERT_EQ (::symlink ("bucle-a", loopB.getFullPathName().toRawUTF8()), 0);
        result = way.write (loopA, fresh, source);
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), juce::String (std::strerror (ELOOP)));
        EXPECT_TRUE (loopA.isSymbolicLink());
    }
}

namespace
{
    /** A block's bytes as bytesSummary shows them. */
    std::string summaryOf (const juce::MemoryBlock& block)
    {
        return testing_support::bytesSummary (std::string (static_cast<const char*> (block.getData()), block.getSize()));
    }

    /** The copy way's source: a file of its own holding the new bytes. */
    juce::File sourceHolding (const juce::MemoryBlock& bytes)
    {
        const auto source = testing_support::freshFolder ("fuente").getChildFile ("nuevo.bin");
        EXPECT_TRUE (source.replaceWithData (bytes.getData(), bytes.getSize()));
        return source;
    }

    std::string systemReadSummary (const std::string& path) { return testing_support::bytesSummary (testing_support::systemRead (path)); }

    /** Whether this kernel itself refuses another user's link in a sticky
        world-writable folder (fs.protected_symlinks); the writer keeps the
        rule either way. */
    bool kernelProtectsLinks()
    {
        return juce::File ("/proc/sys/fs/protected_symlinks").loadFileAsString().trim() == "1";
    }
}

TEST (AtomicFile, ALinkInASharedStickyFolderIsFollowedOnlyWhereTheSystemWouldFollowIt)
{
    // "Guardar proyecto…" to <shared>/proyecto.melvaneproj, a link someone
    // else planted there pointing to the user's ~/important.txt.
    const auto me = ::geteuid();
    const auto third = (uid_t) (testing_support::otherUser - 1);
    const struct { const char* name; uid_t folderOwner; mode_t folderMode; uid_t linkOwner; bool followed; } cases[] = {
        { "another user's link in a shared folder of the user's", me, 01777, testing_support::otherUser, false },
        { "another user's link in a shared folder of a third user", third, 01777, testing_support::otherUser, false },
        { "the user's own link in another user's shared folder", testing_support::otherUser, 01777, me, true },
        { "the link of the shared folder's owner", testing_support::otherUser, 01777, testing_support::otherUser, true },
        { "another user's link in a folder everyone writes, not sticky", me, 0777, testing_support::otherUser, true },
        { "another user's link in a sticky folder only its group writes", me, 01775, testing_support::otherUser, true },
    };
    for (const auto& way : ways())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (way.name) + ", " + c.name);
            const auto fresh = pattern (20000, 'n');
            const auto source = sourceHolding (fresh);

            const auto root = testing_support::freshFolder ("enlace-compartido");
            const auto home = root.getChildFile ("home");
            const testing_support::ScopedEnvironment homeAt { { "HOME", home.getFullPathName().toStdString() } };
            const auto important = home.getChildFile ("important.txt");
            ASSERT_TRUE (home.createDirectory());
            ASSERT_TRUE (important.replaceWithText ("lo que el usuario guarda"));
            const auto shared = root.getChildFile ("compartida");
            const auto link = shared.getChildFile ("proyecto.melvaneproj");
            if (! testing_support::makeSharedFolder (shared, c.folderOwner, c.folderMode)
                || ! testing_support::plantLink (link, important.getFullPathName(), c.linkOwner))
                GTEST_SKIP() << "cannot give a folder and a link to another user here (lchown needs root)";

            const auto before = testing_support::treeSnapshot (root);
            const auto result = way.write (link, fresh, source);
            auto after = testing_support::treeSnapshot (root);

            if (c.followed)
            {
                EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
                EXPECT_EQ (systemReadSummary (link.getFullPathName().toStdString()), summaryOf (fresh));
                auto expected = before;
                expected["home/important.txt"] = after["home/important.txt"];
                EXPECT_EQ (after, expected);
            }
            else
            {
                const auto reason = juce::String (std::strerror (EACCES));
                EXPECT_TRUE (result.failed());
                EXPECT_EQ (result.getErrorMessage(), reason);
                EXPECT_EQ (platform::describeWriteFailure (link, result), link.getFullPathName() + ": Permission denied");
                EXPECT_EQ (important.loadFileAsString(), "lo que el usuario guarda");
                EXPECT_EQ (after, before); // nothing written, no temporary anywhere
                if (kernelProtectsLinks())
                    EXPECT_EQ (testing_support::systemRead (link), "");
            }
        }
    }

    // The step that failed, as the writers that tell it read it.
    const auto root = testing_support::freshFolder ("enlace-compartido");
    const auto shared = root.getChildFile ("compartida");
    const auto link = shared.getChildFile ("proyecto.melvaneproj");
    ASSERT_TRUE (root.getChildFile ("important.txt").replaceWithText ("antes"));
    ASSERT_TRUE (testing_support::makeSharedFolder (shared, ::geteuid()));
    ASSERT_TRUE (testing_support::plantLink (link, root.getChildFile ("important.txt").getFullPathName(), testing_support::otherUser));
    platform::FileWriteFailure failure {};
    EXPECT_TRUE (platform::writeFileAtomicallyChecked (link, "x", 1, &failure).failed());
    EXPECT_EQ (failure, platform::FileWriteFailure::cannotCreate);
}

TEST (AtomicFile, ALinkTextIsReadAsTheSystemReadsIt)
{
    // Each case: the tree, the path written, and the one file the system's
    // own open of that path reaches (empty: the system finds no file there
    // and the write is refused with reason).
    struct Case
    {
        const char* name;
        std::function<void (const juce::File& root)> build;
        const char* written;
        const char* reached;
        int refusal;
    };
    const auto link = [] (const juce::File& at, const char* text)
    { ASSERT_EQ (::symlink (text, at.getFullPathName().toRawUTF8()), 0); };
    const auto file = [] (const juce::File& at, const char* text)
    { ASSERT_TRUE (at.getParentDirectory().createDirectory() && at.replaceWithText (text)); };

    // The standalone's settings file, a link whose text starts with "~", beside the user's victim.txt.
    const auto settingsLink = [&] (const juce::File& root, bool folderNamedTilde)
    {
        file (root.getChildFile ("home/victim.txt"), "de la victima");
        ASSERT_TRUE (root.getChildFile (folderNamedTilde ? "home/.config/~" : "home/.config").createDirectory());
        link (root.getChildFile ("home/.config/Quillmere.settings"), "~/victim.txt");
    };
    // A project in work/other/deep2, and work/sub a link to the folder inside it.
    const auto linkedFolder = [&] (const juce::File& root)
    {
        ASSERT_TRUE (root.getChildFile ("work/other/deep2/inner").createDirectory());
        file (root.getChildFile ("work/other/deep2/t.melvaneproj"), "proyecto de verdad");
        link (root.getChildFile ("work/sub"), "other/deep2/inner");
    };

    const std::vector<Case> cases = {
        { "\"~\" starting a relative link text, no folder named \"~\" beside the link",
          [&] (const juce::File& root) { settingsLink (root, false); },
          "home/.config/Quillmere.settings", "", ENOENT },
        { "\"~\" starting a relative link text, a folder named \"~\" beside the link",
          [&] (const juce::File& root) { settingsLink (root, true); },
          "home/.config/Quillmere.settings", "home/.config/~/victim.txt", 0 },
        { "\"..\" in a link text after a folder that is a link",
          [&] (const juce::File& root)
          {
              linkedFolder (root);
              link (root.getChildFile ("work/reldotdot"), "sub/../t.melvaneproj");
          },
          "work/reldotdot", "work/other/deep2/t.melvaneproj", 0 },
        { "\"..\" in an absolute link text after a folder that is a link, and a link to it",
          [&] (const juce::File& root)
          {
              linkedFolder (root);
              const auto text = root.getChildFile ("work").getFullPathName() + "/sub/../t.melvaneproj";
              link (root.getChildFile ("work/absdotdot"), text.toRawUTF8());
              link (root.getChildFile ("work/alias"), "absdotdot");
          },
          "work/alias", "work/other/deep2/t.melvaneproj", 0 },
    };
    for (const auto& way : ways())
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (way.name) + ", " + juce::String::fromUTF8 (c.name));
            const auto fresh = pattern (20000, 'n');
            const auto source = sourceHolding (fresh);

            const auto root = testing_support::freshFolder ("texto-de-enlace");
            const testing_support::ScopedEnvironment homeAt { { "HOME", root.getChildFile ("home").getFullPathName().toStdString() } };
            c.build (root);
            if (HasFatalFailure())
                return;
            const auto written = root.getChildFile (c.written);

            const auto before = testing_support::treeSnapshot (root);
            const auto result = way.write (written, fresh, source);
            auto after = testing_support::treeSnapshot (root);

            if (c.refusal == 0)
            {
                EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
                EXPECT_EQ (systemReadSummary (written.getFullPathName().toStdString()), summaryOf (fresh));
                EXPECT_EQ (systemReadSummary (root.getFullPathName().toStdString() + "/" + c.reached), summaryOf (fresh));
                auto expected = before;
                expected[c.reached] = after[c.reached];
                EXPECT_EQ (after, expected);
            }
            else
            {
                EXPECT_TRUE (result.failed());
                EXPECT_EQ (result.getErrorMessage(), juce::String (std::strerror (c.refusal)));
                EXPECT_EQ (after, before);
                platform::FileWriteFailure failure {};
                EXPECT_TRUE (platform::writeFileAtomicallyChecked (written, "x", 1, &failure).failed());
                EXPECT_EQ (failure, platform::FileWriteFailure::noFolder); // told as "the folder does not exist"
                EXPECT_EQ (testing_support::treeSnapshot (root), before);
            }
        }
    }
}

namespace
{
    /** The hidden files in a folder (the writer's temporaries among them). */
    juce::StringArray temporariesBeside (const juce::File& folder)
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".*", juce::File::FollowSymlinks::no))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    /** Gives a file the modification time of minutes ago, as a temporary of
        an earlier session has. */
    void makeOld (const juce::File& file, int minutes)
    {
        const timeval then[2] = { { (time_t) (::time (nullptr) - 60 * minutes), 0 }, { (time_t) (::time (nullptr) - 60 * minutes), 0 } };
        ASSERT_EQ (::utimes (file.getFullPathName().toRawUTF8(), then), 0);
    }
}

TEST (AtomicFile, SavesKilledMidWriteLeaveNoTemporariesBehindTheNextSave)
{
    const auto folder = testing_support::freshFolder ("matado");
    const auto target = folder.getChildFile ("proyecto.melvaneproj");
    const auto bytes = pattern (400000, 'p');
    ASSERT_TRUE (platform::writeFileAtomically (target, bytes.getData(), bytes.getSize()));

    // Saves killed in the middle of their writing, as by a crash or a logout's SIGKILL.
    constexpr int kills = 6;
    for (int i = 0; i < kills; ++i)
    {
        int ready[2];
        ASSERT_EQ (::pipe (ready), 0);
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            platform::AtomicFileOutput out (target);
            out.write (bytes.getData(), bytes.getSize() / 2);
            const char mark = out.ok() ? 'y' : 'n';
            (void) ::write (ready[1], &mark, 1);
            for (;;)
                ::pause();
        }
        char mark = 0;
        ASSERT_EQ (::read (ready[0], &mark, 1), 1);
        EXPECT_EQ (mark, 'y');
        ::kill (child, SIGKILL);
        ::waitpid (child, nullptr, 0);
        ::close (ready[0]);
        ::close (ready[1]);
    }
    auto stale = temporariesBeside (folder);
    ASSERT_EQ (stale.size(), kills);
    for (const auto& name : stale)
        makeOld (folder.getChildFile (name), 10); // left by a session ten minutes ago

    // What is not the writer's own for this file stays: another file's
    // temporaries, names of the user's that merely look alike.
    const juce::StringArray others { ".otro.melvaneproj.1a2b3c.tmp", ".proyecto.melvaneproj.copia.tmp",
                                     ".proyecto.melvaneproj.1a2b.tmp.bak", ".proyecto.1a2b3c.tmp" };
    for (const auto& name : others)
    {
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("no es del escritor"));
        makeOld (folder.getChildFile (name), 10);
    }

    // A save in progress right now, in another writer, whose temporary is as
    // old as the stale ones (a writer held still for minutes).
    platform::AtomicFileOutput live (target);
    ASSERT_TRUE (live.write (bytes.getData(), 1000));
    juce::StringArray names;
    for (const auto& name : temporariesBeside (folder))
        if (! stale.contains (name) && ! others.contains (name))
            names.add (name);
    ASSERT_EQ (names.size(), 1);
    const auto liveName = names[0];
    makeOld (folder.getChildFile (liveName), 10);

    // The next save removes the killed saves' temporaries, and only those.
    const auto fresh = pattern (300000, 'q');
    ASSERT_TRUE (platform::writeFileAtomically (target, fresh.getData(), fresh.getSize()));
    EXPECT_TRUE (bytesOf (target) == fresh);
    auto expected = others;
    expected.add (liveName);
    expected.sort (false);
    EXPECT_EQ (temporariesBeside (folder).joinIntoString (" "), expected.joinIntoString (" "));

    // The live writer finishes undisturbed.
    ASSERT_TRUE (live.write (static_cast<const char*> (bytes.getData()) + 1000, bytes.getSize() - 1000));
    EXPECT_TRUE (live.commit().wasOk());
    EXPECT_TRUE (bytesOf (target) == bytes);

    // A temporary of a killed save made a moment ago is not taken for stale
    // (its writer may have just created it): it goes at a later save.
    const auto recent = folder.getChildFile (".proyecto.melvaneproj.77aa.tmp");
    ASSERT_TRUE (recent.replaceWithText ("reciente"));
    ASSERT_TRUE (platform::writeFileAtomically (target, fresh.getData(), fresh.getSize()));
    EXPECT_TRUE (recent.existsAsFile());
    makeOld (recent, 10);
    ASSERT_TRUE (platform::writeFileAtomically (target, fresh.getData(), fresh.getSize()));
    EXPECT_FALSE (recent.existsAsFile());
}
