#include "platform/ShowFolder.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>

using testing_support::ScopedEnvironment;

namespace
{
    /** A stand-in opener on its own PATH: it records its argument, then
        lingers the way a file browser stays open. */
    juce::File writeFakeOpener (const juce::File& bin, const juce::File& record)
    {
        bin.createDirectory();
        auto script = bin.getChildFile ("fake-open");
        script.replaceWithText ("#!/bin/sh\nprintf '%s' \"$1\" > '" + record.getFullPathName() + ".part'\n"
                                "/bin/mv '" + record.getFullPathName() + ".part' '" + record.getFullPathName() + "'\n/bin/sleep 30\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        return script;
    }
}

TEST (ShowFolder, LaunchesTheOpenerWithTheFolderAndDoesNotWaitForIt)
{
    const auto root = testing_support::freshFolder ("show-folder");
    const auto bin = root.getChildFile ("bin");
    const auto record = root.getChildFile ("opened.txt");
    writeFakeOpener (bin, record);
    const auto folder = root.getChildFile ("Capítulo 1");
    folder.createDirectory();

    const ScopedEnvironment env { { "PATH", bin.getFullPathName().toStdString() } };
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE (platform::showFolderInFileBrowser (folder, "fake-open"));
    // The opener sleeps 30 s; returning well before that shows nobody waits on it.
    EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (10));

    for (int i = 0; i < 200 && ! record.existsAsFile(); ++i)
        juce::Thread::sleep (25);
    EXPECT_EQ (record.loadFileAsString(), folder.getFullPathName());
}

TEST (ShowFolder, AMissingOpenerOrFolderIsReportedNotHidden)
{
    const auto root = testing_support::freshFolder ("show-folder-missing");
    const ScopedEnvironment env { { "PATH", root.getFullPathName().toStdString() } };
    EXPECT_FALSE (platform::showFolderInFileBrowser (root, "xdg-open"));
    EXPECT_EQ (platform::findExecutableOnPath ("xdg-open"), juce::File());

    writeFakeOpener (root.getChildFile ("bin"), root.getChildFile ("never.txt"));
    EXPECT_FALSE (platform::showFolderInFileBrowser (root.getChildFile ("no-such-folder"), root.getChildFile ("bin/fake-open").getFullPathName()));
}

TEST (ShowFolder, RelativePathEntriesAreNotSearched)
{
    const auto root = testing_support::freshFolder ("show-folder-relative");
    writeFakeOpener (root.getChildFile ("bin"), root.getChildFile ("x.txt"));
    const juce::File previous = juce::File::getCurrentWorkingDirectory();
    root.setAsCurrentWorkingDirectory();
    {
        const ScopedEnvironment env { { "PATH", "bin" } };
        EXPECT_EQ (platform::findExecutableOnPath ("fake-open"), juce::File());
    }
    previous.setAsCurrentWorkingDirectory();
}
