// The program's one writer of whole files on a nearly full disk: each way of
// writing (one buffer, a copy, a stream of blocks with a seek back, as a WAV
// writer does) fails, leaves the old file byte for byte and no temporary
// file, and gives the system's reason; with room, the file is complete.

#include "platform/AtomicFile.h"
#include "tests/TestEnvironment.h"
#include "tests/platform/SmallDisk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
    using testing_support::SmallDisk;

    juce::MemoryBlock pattern (size_t size, char seed)
    {
        juce::MemoryBlock block (size);
        auto* bytes = static_cast<char*> (block.getData());
        for (size_t i = 0; i < size; ++i)
            bytes[i] = (char) (seed + (char) (i % 251));
        return block;
    }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }

    /** One way of writing a file: the new bytes, and the result. */
    struct Way
    {
        const char* name;
        std::function<juce::Result (const juce::File& target, const juce::MemoryBlock& bytes, const juce::File& source)> write;
    };

    const std::vector<Way>& ways()
    {
        static const std::vector<Way> all = {
            { "whole buffer", [] (const juce::File& target, const juce::MemoryBlock& bytes, const juce::File&)
              { return platform::writeFileAtomicallyChecked (target, bytes.getData(), bytes.getSize()); } },
            { "copy", [] (const juce::File& target, const juce::MemoryBlock&, const juce::File& source)
              { return platform::copyFileAtomicallyChecked (source, target); } },
            { "stream with a header written last", [] (const juce::File& target, const juce::MemoryBlock& bytes, const juce::File&)
              {
                  platform::AtomicFileOutput out (target);
                  const auto* data = static_cast<const char*> (bytes.getData());
                  out.write ("0000", 4);
                  for (size_t at = 4; at < bytes.getSize(); at += 2048)
                      out.write (data + at, std::min<size_t> (2048, bytes.getSize() - at));
                  out.setPosition (0);
                  out.write (data, 4);
                  return out.commit();
              } },
        };
        return all;
    }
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
