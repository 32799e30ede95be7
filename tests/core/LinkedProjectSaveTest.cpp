// "Guardar proyecto…" to a name in a shared folder (mode 1777, as /tmp) where
// another user planted a link to one of the user's files: the save is
// refused as the system refuses to follow such a link, the message names the
// path and the system's reason, and the file the link names keeps its bytes.
// The user's own link there is followed, as before.

#include "core/MelvaneProcessor.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/platform/PlantedLinks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

namespace
{
    struct LinkedProjectSave : generation_kit::GeneratingProcessor
    {
        void SetUp() override
        {
            GeneratingProcessor::SetUp();
            ASSERT_TRUE (p.generate());
        }
    };
}

TEST_F (LinkedProjectSave, AnotherUsersLinkInASharedFolderIsRefusedWithTheReasonAndTheFileItNamesIsUntouched)
{
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto important = home.getChildFile ("important.txt");
    ASSERT_TRUE (important.replaceWithText ("notas que el usuario guarda"));
    const auto shared = testing_support::freshFolder ("compartida");
    ASSERT_TRUE (testing_support::makeSharedFolder (shared, ::geteuid()));
    const auto planted = shared.getChildFile ("proyecto.melvaneproj");
    if (! testing_support::plantLink (planted, important.getFullPathName(), testing_support::otherUser))
        GTEST_SKIP() << "cannot give a link to another user here (lchown needs root)";
    const auto homeBefore = testing_support::treeSnapshot (home);
    const auto sharedBefore = testing_support::treeSnapshot (shared);

    EXPECT_FALSE (p.saveProjectFile (planted));

    EXPECT_EQ (p.projectSaveFailure, "No se ha podido guardar el proyecto en " + planted.getFullPathName() + ": "
                                         + juce::String (std::strerror (EACCES)));
    EXPECT_TRUE (p.projectSaveFailure.endsWith (": Permission denied")) << p.projectSaveFailure;
    EXPECT_EQ (important.loadFileAsString(), "notas que el usuario guarda");
    EXPECT_EQ (testing_support::treeSnapshot (home), homeBefore);
    EXPECT_EQ (testing_support::treeSnapshot (shared), sharedBefore);

    // The user's own link in the same folder is followed: the project is in
    // the file it names, and the link stays a link.
    const auto mine = home.getChildFile ("mio.melvaneproj");
    const auto own = shared.getChildFile ("mi-proyecto.melvaneproj");
    ASSERT_TRUE (testing_support::plantLink (own, mine.getFullPathName(), ::geteuid()));
    ASSERT_TRUE (p.saveProjectFile (own)) << p.projectSaveFailure;
    EXPECT_TRUE (own.isSymbolicLink());
    MelvaneProcessor reader { MultiSampler::StartupBank::none };
    reader.generationHook = nullptr;
    ASSERT_TRUE (reader.loadProjectFile (mine)) << reader.projectReadFailure;
    EXPECT_EQ (generation_kit::dump (reader), generation_kit::dump (p));
}
