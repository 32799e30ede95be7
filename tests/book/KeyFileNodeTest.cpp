// The key file's name taken by a FIFO, a device node or a socket, directly
// or through a link: storing a key leaves the node as it was, returns at once
// (a FIFO is never opened) and says the file could not be changed.

#include "book/ApiKeyStore.h"
#include "tests/TestEnvironment.h"
#include "tests/platform/PlantedLinks.h"
#include "tests/platform/NodesNotFiles.h"

#include <gtest/gtest.h>

TEST (KeyFileNode, StoringAKeyLeavesANodeAtTheFileAsItWas)
{
    using testing_support::NodeKind;
    for (const auto kind : { NodeKind::fifo, NodeKind::characterDevice, NodeKind::blockDevice, NodeKind::socket })
    {
        for (const bool throughLink : { false, true })
        {
            SCOPED_TRACE (juce::String (testing_support::nodeName (kind)) + (throughLink ? " through a link" : ""));
            const auto folder = testing_support::freshFolder ("claves");
            const auto file = folder.getChildFile ("claves.xml");
            const auto node = throughLink ? folder.getChildFile ("nodo") : file;
            if (const auto why = testing_support::makeNode (node, kind); ! why.empty())
                GTEST_SKIP() << "cannot make " << why << " here (mknod needs root)";
            if (throughLink)
                ASSERT_EQ (::symlink ("nodo", file.getFullPathName().toRawUTF8()), 0);
            const auto before = testing_support::treeSnapshot (folder);
            const auto nodeBefore = testing_support::nodeIdentity (node);

            ia::ApiKeyStore store (file);
            testing_support::FifoWatch watch (node, std::chrono::seconds (20));
            const bool stored = store.setKey (1, "sk-clave-de-prueba");
            const auto read = store.getKey (1);
            watch.done();

            EXPECT_FALSE (watch.stuck()) << "the store waited on the node";
            EXPECT_FALSE (stored);
            EXPECT_EQ (read, juce::String()); // nothing stored there to come back
            EXPECT_EQ (testing_support::nodeIdentity (node), nodeBefore);
            EXPECT_EQ (testing_support::treeSnapshot (folder), before);
        }
    }
}
