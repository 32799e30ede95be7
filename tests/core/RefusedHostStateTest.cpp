// A host state the reader refuses is the user's work all the same: the host
// gets its bytes back unchanged until the project is changed in the
// instance that refused it, and a copy waits in the program's data folder,
// named by the notice. A DAW that saves its song after a refused load must
// not save the default project over the user's.

#include "engine/LearnedStyle.h"
#include "tests/TestEnvironment.h"
#include "tests/core/RefusedStates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace refused_states;

namespace
{
    class RefusedHostState : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            LearnedStyle::resetInstance();
            MelvaneProcessor::refusedStatesFolder().deleteRecursively();
        }
        void TearDown() override { LearnedStyle::resetInstance(); }

        /** The state cut short, as a host that wrote half of it leaves it;
            the length in its header says what it held. */
        static juce::MemoryBlock cutShort (const juce::MemoryBlock& state)
        {
            return juce::MemoryBlock (state.getData(), state.getSize() / 2);
        }
    };
}

TEST_F (RefusedHostState, IsHandedBackUnchangedUntilTheProjectChangesAndKeptOnTheDisk)
{
    const auto good = usersState();
    const struct
    {
        const char* what;
        juce::MemoryBlock state;
        std::string reason;
    } cases[] {
        { "one damaged Base64 character", withDamagedChapter (good),
          "El proyecto no se puede leer: uno de sus textos guardados está dañado y no se puede descifrar." },
        { "cut short", cutShort (good), "El proyecto no se puede leer: su XML no es válido." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MelvaneProcessor::refusedStatesFolder().deleteRecursively();
        MelvaneProcessor p (MultiSampler::StartupBank::none);
        const int tempoBefore = p.tempo;
        p.setStateInformation (c.state.getData(), static_cast<int> (c.state.getSize()));
        EXPECT_EQ (p.projectReadFailure, c.reason);
        EXPECT_EQ (p.tempo, tempoBefore);
        ASSERT_TRUE (p.holdsRefusedHostState());

        // The host saves its song, twice: both copies are the bytes it gave.
        EXPECT_TRUE (hostCopy (p) == c.state);
        EXPECT_TRUE (hostCopy (p) == c.state);

        // One copy on the disk, byte for byte, and the notice names it.
        const auto kept = keptFiles();
        ASSERT_EQ (kept.size(), 1);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (kept[0].loadFileAsData (onDisk));
        EXPECT_TRUE (onDisk == c.state);
        const auto notice = p.takeLoadNotice();
        EXPECT_EQ (notice.refusal, c.reason);
        EXPECT_EQ (notice.keptAt, juce::StringArray (kept[0].getFullPathName()));
        EXPECT_TRUE (notice.handedBack);

        // The host opens its song again: the same bytes make no second copy.
        p.setStateInformation (c.state.getData(), static_cast<int> (c.state.getSize()));
        EXPECT_EQ (keptFiles().size(), 1);

        // The user changes the project: from then on the host keeps the new work.
        p.setGeneratorSetting (MelvaneProcessor::GeneratorSetting::tonic, 7);
        const auto after = hostCopy (p);
        EXPECT_FALSE (after == c.state);
        MelvaneProcessor reader (MultiSampler::StartupBank::none);
        reader.setStateInformation (after.getData(), static_cast<int> (after.getSize()));
        EXPECT_TRUE (reader.projectReadFailure.empty()) << reader.projectReadFailure;
        EXPECT_EQ (reader.genTonic, 7);
        EXPECT_FALSE (p.holdsRefusedHostState());
        EXPECT_EQ (keptFiles().size(), 1); // the copy stays
    }
}

TEST_F (RefusedHostState, ChangesThatRecordNoUndoStepEndTheHandBackToo)
{
    const auto refused = withDamagedChapter (usersState());
    const struct
    {
        const char* what;
        void (*change) (MelvaneProcessor&);
    } cases[] {
        // The chapter view writes the session's text and settings without an undo step.
        { "a chapter pasted", [] (MelvaneProcessor& p) { const StateLock lock (p.stateLock); p.getBookSession()->texto = "Un capítulo pegado."; } },
        { "a bank chosen", [] (MelvaneProcessor& p) { p.noteProjectChanged(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MelvaneProcessor p (MultiSampler::StartupBank::none);
        p.setStateInformation (refused.getData(), static_cast<int> (refused.getSize()));
        ASSERT_TRUE (hostCopy (p) == refused);
        c.change (p);
        EXPECT_FALSE (hostCopy (p) == refused);
    }
}

TEST_F (RefusedHostState, AStateReadAfterARefusalIsWhatTheHostGetsBack)
{
    const auto good = usersState();
    const auto refused = withDamagedChapter (good);
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    p.setStateInformation (refused.getData(), static_cast<int> (refused.getSize()));
    p.setStateInformation (good.getData(), static_cast<int> (good.getSize()));
    EXPECT_FALSE (p.holdsRefusedHostState());
    EXPECT_EQ (p.tempo, 97);
    MelvaneProcessor reader (MultiSampler::StartupBank::none);
    const auto copy = hostCopy (p);
    reader.setStateInformation (copy.getData(), static_cast<int> (copy.getSize()));
    EXPECT_EQ (reader.getBookSession()->nombre, "Faro");
}

TEST_F (RefusedHostState, ACopyTheDiskRefusesIsToldAndTheHostStillGetsTheBytes)
{
    const auto refused = withDamagedChapter (usersState());
    // The data folder's place is taken by a file: no copy can be written there.
    const auto folder = MelvaneProcessor::refusedStatesFolder();
    ASSERT_TRUE (folder.getParentDirectory().createDirectory());
    ASSERT_TRUE (folder.replaceWithText ("no es una carpeta"));
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    p.setStateInformation (refused.getData(), static_cast<int> (refused.getSize()));
    const auto notice = p.takeLoadNotice();
    EXPECT_TRUE (notice.keptAt.isEmpty());
    EXPECT_TRUE (notice.keptFailure.startsWith (folder.getFullPathName() + ": ")) << notice.keptFailure;
    EXPECT_TRUE (hostCopy (p) == refused);
    folder.deleteFile();
}

namespace
{
    /** The state as the standalone keeps it in its settings (JUCE's Base64
        form, "<size>.<characters>"), with the character at index (among
        the characters) replaced by its neighbour in the alphabet, and
        decoded again: the first six characters hold the block's 8-byte
        header, whose magic number says what follows. */
    juce::MemoryBlock withDamagedBase64 (const juce::MemoryBlock& state, int index)
    {
        auto text = state.toBase64Encoding();
        const int at = text.indexOfChar ('.') + 1 + index;
        static const juce::String alphabet (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
        const int was = alphabet.indexOfChar (text[at]);
        text = text.replaceSection (at, 1, juce::String::charToString (alphabet[was ^ 1]));
        juce::MemoryBlock damaged;
        EXPECT_TRUE (damaged.fromBase64Encoding (text));
        return damaged;
    }

    juce::MemoryBlock binaryXml (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }
}

TEST_F (RefusedHostState, AStateThatIsNotReadAtAllIsKeptHandedBackAndToldAsARefusedOne)
{
    const auto good = usersState();
    const std::string notReadable = "El estado que guarda el anfitrión no se puede leer: no es un proyecto de este programa o está dañado.";
    std::string noise;
    for (int i = 0; i < 3000; ++i)
        noise += static_cast<char> ((i * 131 + 7) % 251);
    const std::string projectText (static_cast<const char*> (good.getData()) + 8, good.getSize() - 9);
    struct Case
    {
        juce::String what;
        juce::MemoryBlock state;
        std::string reason;
    };
    std::vector<Case> cases;
    for (int index = 0; index < 6; ++index)
        cases.push_back ({ "Base64 character " + juce::String (index) + " of the header damaged", withDamagedBase64 (good, index), notReadable });
    cases.push_back ({ "3000 bytes that are not XML", juce::MemoryBlock (noise.data(), noise.size()), notReadable });
    cases.push_back ({ "another program's XML", binaryXml (juce::XmlElement ("PROPERTIES")), notReadable });
    cases.push_back ({ "the project's XML without JUCE's header", juce::MemoryBlock (projectText.data(), projectText.size()), notReadable });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        MelvaneProcessor::refusedStatesFolder().deleteRecursively();
        MelvaneProcessor p (MultiSampler::StartupBank::none);
        const auto before = hostCopy (p);
        p.setStateInformation (c.state.getData(), static_cast<int> (c.state.getSize()));
        EXPECT_EQ (p.projectReadFailure, c.reason);
        ASSERT_TRUE (p.holdsRefusedHostState());
        EXPECT_TRUE (hostCopy (p) == c.state);
        const auto kept = keptFiles();
        ASSERT_EQ (kept.size(), 1);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (kept[0].loadFileAsData (onDisk));
        EXPECT_TRUE (onDisk == c.state);
        const auto notice = p.takeLoadNotice();
        EXPECT_EQ (notice.refusal, c.reason);
        EXPECT_TRUE (notice.handedBack);
    }

    // An empty state holds nothing to keep: nothing changes and nothing is said.
    MelvaneProcessor::refusedStatesFolder().deleteRecursively();
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    p.setStateInformation (good.getData(), 0);
    EXPECT_FALSE (p.holdsRefusedHostState());
    EXPECT_TRUE (p.takeLoadNotice().isEmpty());
    EXPECT_TRUE (keptFiles().isEmpty());
}
