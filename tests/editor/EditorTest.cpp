#include "core/MelvaneProcessor.h"
#include "editor/MelvaneEditor.h"
#include "language/Translation.h"

#include <gtest/gtest.h>

TEST (Editor, RestoresSizeAndTabAndWiresTheHooks)
{
    MelvaneProcessor p;
    p.windowWidth = 900;
    p.windowHeight = 5000;
    p.windowTab = 99;
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
        auto& e = dynamic_cast<MelvaneEditor&> (*editor);
        EXPECT_EQ (e.getWidth(), 900);
        EXPECT_EQ (e.getHeight(), 4096);
        EXPECT_EQ (e.getCombinedTabIndex(), 6); // clamped to the last tab that exists

        e.showCombinedTab (2);
        EXPECT_EQ (e.getCombinedTabIndex(), 2);
        e.showCombinedTab (4);
        EXPECT_EQ (e.getCombinedTabIndex(), 4);

        e.setSize (700, 650);
        EXPECT_EQ (p.windowWidth, 700);
        EXPECT_EQ (p.windowHeight, 650);

        EXPECT_TRUE (static_cast<bool> (p.stateRestoredHook));
        EXPECT_TRUE (static_cast<bool> (p.learnedStyleChangedHook));
        EXPECT_TRUE (static_cast<bool> (p.recipesChangedHook));
        p.stateRestoredHook();
    }
    EXPECT_FALSE (static_cast<bool> (p.stateRestoredHook));
    EXPECT_FALSE (static_cast<bool> (p.learnedStyleChangedHook));
    EXPECT_FALSE (static_cast<bool> (p.recipesChangedHook));
    EXPECT_TRUE (static_cast<bool> (p.generationHook)); // the session's hook is not the editor's
}

TEST (Editor, AppliesTheSavedLanguageBeforeBuilding)
{
    MelvaneProcessor p; // Spanish
    ASSERT_EQ (getLanguage(), 0);
    ASSERT_TRUE (writeLanguageSetting ("Quillmere", "en"));

    std::unique_ptr<juce::AudioProcessorEditor> editor (p.createEditor());
    EXPECT_EQ (getLanguage(), 1);

    auto* tabs = dynamic_cast<juce::TabbedComponent*> (editor->getChildComponent (0));
    ASSERT_NE (tabs, nullptr);
    EXPECT_EQ (tabs->getTabNames()[1], juce::String (translate ("Escuchar y editar")));
    EXPECT_NE (tabs->getTabNames()[1], juce::String::fromUTF8 ("Escuchar y editar"));

    editor.reset();
    languageSettingFile ("Quillmere").deleteFile();
    setLanguage (0);
}
