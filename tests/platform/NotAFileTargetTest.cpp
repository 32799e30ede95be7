// A FIFO, a device node or a socket where a file is to be written, named
// directly or reached through links: every way of writing refuses it at once
// with the writer's own reason (the system has none), in the interface's
// language, and leaves the node exactly as it was (type, mode, inode, device
// number), the links as they were and nothing beside them. The nodes are made
// in the test's own folder, never the system's.

#include "platform/AtomicFile.h"
#include "tests/TestEnvironment.h"
#include "tests/platform/PlantedLinks.h"
#include "tests/platform/NodesNotFiles.h"
#include "tests/platform/WritingWays.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
    using testing_support::NodeKind;

    /** Ten times what a busy machine needs for a write of a few kilobytes. */
    constexpr std::chrono::seconds hangBound { 20 };

    const NodeKind allKinds[] = { NodeKind::fifo, NodeKind::characterDevice, NodeKind::blockDevice, NodeKind::socket };

    struct Reason
    {
        const char* spanish;
        const char* english;
    };

    Reason reasonFor (NodeKind kind)
    {
        switch (kind)
        {
            case NodeKind::fifo:
                return { "es una tubería con nombre (FIFO), no un archivo: se ha dejado como estaba",
                         "it is a named pipe (FIFO), not a file: it was left as it was" };
            case NodeKind::socket:
                return { "es un socket, no un archivo: se ha dejado como estaba",
                         "it is a socket, not a file: it was left as it was" };
            case NodeKind::characterDevice:
            case NodeKind::blockDevice:
                break;
        }
        return { "es un dispositivo, no un archivo: se ha dejado como estaba",
                 "it is a device, not a file: it was left as it was" };
    }

    /** How the written path reaches the node. */
    struct Reach
    {
        const char* name;
        int hops;      ///< links on the way (0: the node itself)
        bool relative; ///< link texts relative to the link's folder
    };

    const Reach reaches[] = {
        { "directly", 0, false },
        { "through a link from another folder", 1, false },
        { "through a relative link to a relative link", 2, true },
    };
}

TEST (NotAFileTarget, EveryWayOfWritingRefusesANodeAndLeavesItAsItWas)
{
    for (const int language : { 0, 1 })
    {
        const testing_support::ScopedLanguage shown (language);
        for (const auto kind : allKinds)
        {
            for (const auto& reach : reaches)
            {
                for (const auto& way : testing_support::ways())
                {
                    SCOPED_TRACE (juce::String (way.name) + " to " + testing_support::nodeName (kind) + " reached "
                                  + reach.name + (language == 0 ? ", Spanish" : ", English"));
                    const auto fresh = testing_support::pattern (20000, 'n');
                    const auto source = testing_support::freshFolder ("fuente").getChildFile ("nuevo.bin");
                    ASSERT_TRUE (source.replaceWithData (fresh.getData(), fresh.getSize()));

                    const auto root = testing_support::freshFolder ("nodo");
                    const auto nodes = root.getChildFile ("nodos");
                    ASSERT_TRUE (nodes.createDirectory());
                    const auto node = nodes.getChildFile ("proyecto.melvaneproj");
                    if (const auto why = testing_support::makeNode (node, kind); ! why.empty())
                        GTEST_SKIP() << "cannot make " << why << " here (mknod needs root)";

                    const auto linkFolder = reach.relative ? nodes : root.getChildFile ("enlaces");
                    ASSERT_TRUE (linkFolder.createDirectory());
                    auto written = node;
                    for (int hop = 0; hop < reach.hops; ++hop)
                    {
                        const auto link = linkFolder.getChildFile ("enlace" + juce::String (hop) + ".melvaneproj");
                        const auto text = reach.relative ? written.getFileName() : written.getFullPathName();
                        ASSERT_EQ (::symlink (text.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
                        written = link;
                    }

                    const auto nodeBefore = testing_support::nodeIdentity (node);
                    const auto before = testing_support::treeSnapshot (root);
                    testing_support::FifoWatch watch (node, hangBound);
                    const auto result = way.write (written, fresh, source);
                    watch.done();

                    EXPECT_FALSE (watch.stuck()) << "the write waited on the node";
                    const auto reason = juce::String::fromUTF8 (language == 0 ? reasonFor (kind).spanish : reasonFor (kind).english);
                    EXPECT_TRUE (result.failed());
                    EXPECT_EQ (result.getErrorMessage(), reason);
                    EXPECT_EQ (platform::describeWriteFailure (written, result), written.getFullPathName() + ": " + reason);
                    EXPECT_EQ (testing_support::nodeIdentity (node), nodeBefore);
                    EXPECT_EQ (testing_support::treeSnapshot (root), before); // the links, and no temporary anywhere
                }
            }
        }
    }

    // The step that failed, as the writers that tell it read it.
    const auto folder = testing_support::freshFolder ("nodo");
    const auto fifo = folder.getChildFile ("tuberia");
    ASSERT_EQ (testing_support::makeNode (fifo, NodeKind::fifo), "");
    platform::FileWriteFailure failure {};
    EXPECT_TRUE (platform::writeFileAtomicallyChecked (fifo, "x", 1, &failure).failed());
        EXPECT_EQ (failure, platform::FileWriteFailure::notAFile);
}

TEST (NotAFileTarget, ANodeThatTakesTheNameDuringALongWriteIsNotReplaced)
{
    // A render runs for minutes between finding its target and putting the
    // file in place: a node made there meanwhile is left alone too.
    for (const auto kind : allKinds)
    {
        SCOPED_TRACE (testing_support::nodeName (kind));
        const auto folder = testing_support::freshFolder ("durante");
        const auto target = folder.getChildFile ("orquesta.wav");
        ASSERT_TRUE (target.replaceWithText ("antes"));

        platform::AtomicFileOutput out (target);
        ASSERT_TRUE (out.ok());
        const auto bytes = testing_support::pattern (50000, 'w');
        ASSERT_TRUE (out.write (bytes.getData(), bytes.getSize()));

        ASSERT_TRUE (target.deleteFile());
        if (const auto why = testing_support::makeNode (target, kind); ! why.empty())
            GTEST_SKIP() << "cannot make " << why << " here (mknod needs root)";
        const auto nodeBefore = testing_support::nodeIdentity (target);

        const auto result = out.commit();
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), juce::String::fromUTF8 (reasonFor (kind).spanish));
                EXPECT_EQ (out.getFailure(), platform::FileWriteFailure::notAFile);
        EXPECT_EQ (testing_support::nodeIdentity (target), nodeBefore);
        const auto left = testing_support::treeSnapshot (folder);
        EXPECT_EQ (left.size(), 1u); // the node, and no temporary beside it
    }
}
