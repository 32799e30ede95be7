#include "platform/FolderBrowser.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <thread>

using testing_support::ScopedEnvironment;

namespace
{
    /** A stand-in xdg-open that records its arguments (the record appears
        whole, never half written), then holds on until
        told to go (at most about 10 s) and records that it finished. */
    juce::File fakeLauncherIn (const juce::File& bin, const juce::File& log)
    {
        const auto script = bin.getChildFile ("xdg-open");
        script.replaceWithText ("#!/bin/sh\n"
                                "printf '%s\\n' \"$#\" \"$1\" > '" + log.getFullPathName() + ".args.part'\n"
                                "mv '" + log.getFullPathName() + ".args.part' '" + log.getFullPathName() + ".args'\n"
                                "i=0\n"
                                "while [ ! -e '" + log.getFullPathName() + ".go' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
                                "echo done > '" + log.getFullPathName() + ".done'\n",
                                false, false, "\n");
        script.setExecutePermission (true);
        return script;
    }

    bool waitForFile (const juce::File& f)
    {
        for (int i = 0; i < 400 && ! f.existsAsFile(); ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (25));
        return f.existsAsFile();
    }
}

TEST (FolderBrowser, StartsTheLauncherDetachedWithTheFolderAsItsOneArgument)
{
    const auto bin = testing_support::freshFolder ("bin");
    const auto work = testing_support::freshFolder ("browser");
    const auto log = work.getChildFile ("launch");
    fakeLauncherIn (bin, log);
    // A name a shell would split and expand: it must arrive as one argument.
    const auto folder = work.getChildFile ("Cap\xc3\xadtulo 3; $(touch pwned) *");
    ASSERT_TRUE (folder.createDirectory());

    // Ours first; the system folders give the script its sleep.
    const ScopedEnvironment env { { "PATH", bin.getFullPathName().toStdString() + ":/usr/bin:/bin" } };
    const auto result = platform::showFolderInFileBrowser (folder);
    EXPECT_TRUE (result.started);
    EXPECT_EQ (result.message, nullptr);

    // The call came back while the launcher still holds on.
    const auto args = log.withFileExtension ("args");
    ASSERT_TRUE (waitForFile (args));
    EXPECT_FALSE (log.withFileExtension ("done").exists());
    juce::StringArray lines;
    lines.addLines (args.loadFileAsString().trimEnd());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_EQ (lines[0], "1");
    EXPECT_EQ (lines[1], folder.getFullPathName());
    EXPECT_FALSE (work.getChildFile ("pwned").exists());
    EXPECT_FALSE (bin.getChildFile ("pwned").exists());

    log.withFileExtension ("go").create();
    EXPECT_TRUE (waitForFile (log.withFileExtension ("done")));
}

TEST (FolderBrowser, WithoutXdgOpenGivesTheMessageAndStartsNothing)
{
    const auto empty = testing_support::freshFolder ("nobin");
    for (const auto& path : { std::optional<std::string> (empty.getFullPathName().toStdString()), std::optional<std::string>() })
    {
        const ScopedEnvironment env { { "PATH", path } };
        const auto result = platform::showFolderInFileBrowser (empty);
        EXPECT_FALSE (result.started);
        ASSERT_NE (result.message, nullptr);
        EXPECT_STREQ (result.message, platform::noFileBrowserMessage);
    }
}
