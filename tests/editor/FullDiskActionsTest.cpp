// The listen tab's saving actions on a nearly full disk, as the user meets
// them: the file that was there keeps its bytes, nothing else is left beside
// it, and the status line names the file and the system's reason instead of
// a success text.

#include "editor/OrchestrateView.h"
#include "language/Translation.h"
#include "tests/platform/SmallDisk.h"
#include "tests/editor/EditorTestKit.h"
#include "tests/editor/ListenTabKit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
    using testing_support::SmallDisk;

    // Each test starts from the listen tab with a generated piece, so the save and stem actions
    // have music to write.
    struct FullDiskActions : editor_kit::ListenTab
    {
        void SetUp() override
        {
            ListenTab::SetUp();
            ASSERT_TRUE (p.generate());
        }
    };

    // Reads the target back after the action, to compare byte for byte with what was written
    // before it.
    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }
}

TEST_F (FullDiskActions, SaveAndStemsKeepTheOldFileAndSayWhy)
{
    // Each action pairs a view call with its file name and the start of its failure status, so
    // both run through the same checks.
    struct Action
    {
        const char* name;
        juce::String fileName;
        juce::String failureStart;
        std::function<void (MelvaneEditor::OrchestrateView&, const juce::File&)> run;
    };
    const std::vector<Action> actions = {
        { "Guardar", "obra.melvaneproj", "No se ha podido guardar el proyecto en ",
          [] (MelvaneEditor::OrchestrateView& v, const juce::File& f) { v.saveProject (f); } },
        { "Guardar stems", "stems.mid", "No se ha podido escribir el archivo ",
          [] (MelvaneEditor::OrchestrateView& v, const juce::File& f) { v.exportStems (f); } },
    };

    for (const auto& a : actions)
    {
        SCOPED_TRACE (a.name);
        // A fresh folder and disk for each action, so one action's leftovers cannot show up in the
        // next one's names.
        const auto folder = testing_support::freshFolder ("disco");
        SmallDisk disk (folder, "512k");
        if (! disk.mounted)
            GTEST_SKIP() << "cannot mount a small disk here";
        const auto target = folder.getChildFile (a.fileName);
        juce::MemoryOutputStream oldText;
        // A thousand numbered lines, so a truncated or partly rewritten file would not match.
        for (int i = 0; i < 1000; ++i)
            oldText << "lo que el usuario tenía " << i << "\n";
        const auto old = oldText.getMemoryBlock();
        ASSERT_TRUE (target.replaceWithData (old.getData(), old.getSize()));
        // The disk is filled only after the old file is in place, so the action's own write is
        // what runs out of space.
        ASSERT_TRUE (disk.fill (8192));

        a.run (*view, target);

        // The status ends with the system's own ENOSPC message, not a success text.
        EXPECT_EQ (status(), a.failureStart + target.getFullPathName() + ": " + juce::String (std::strerror (ENOSPC)));
        EXPECT_TRUE (bytesOf (target) == old) << target.getSize() << " bytes now";
        // Only the original name may remain on the disk: no temporary or partial file beside it.
        EXPECT_EQ (disk.namesHeld(), juce::StringArray { a.fileName });
    }
}

TEST_F (FullDiskActions, ALanguageChoiceThatCannotBeSavedSaysSo)
{
    const auto file = languageSettingFile (MelvaneProcessor::productName);
    SmallDisk disk (file.getParentDirectory(), "64k");
    if (! disk.mounted)
        GTEST_SKIP() << "cannot mount a small disk here";
    ASSERT_TRUE (writeLanguageSetting (MelvaneProcessor::productName, "es"));
    ASSERT_TRUE (disk.fill());

    // Synchronous notification makes the language box save at once, before the status is read.
    editor->getLanguageBox().setSelectedId (3, juce::sendNotificationSync); // English
    EXPECT_EQ (status(), "No se ha podido guardar el idioma en " + file.getFullPathName() + ": " + juce::String (std::strerror (ENOSPC)));
    EXPECT_EQ (file.loadFileAsString(), "es");
    EXPECT_EQ (disk.namesHeld(), juce::StringArray { "idioma.txt" });
}
