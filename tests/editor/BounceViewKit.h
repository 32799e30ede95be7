#pragma once

// The export tab of a whole editor on a processor with a generated piece,
// and typing into its editors the way a user does.

#include "core/StateLock.h"
#include "editor/BounceView.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/editor/EditorTestKit.h"

#include <gtest/gtest.h>

namespace bounce_kit
{

/** Types text into an editor and presses Return (the editor posts its
    Return, so the messages are run afterwards). */
inline void typeAndReturn (juce::TextEditor& editor, const juce::String& text)
{
    editor.setText (text, false);
    editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    editor_kit::settle(); // the commit and the rebuild it posts
}

/** An editor showing "Exportación" on a processor with a generated piece. */
struct ExportTab : generation_kit::GeneratingProcessor
{
    std::unique_ptr<MelvaneEditor> editor;
    MelvaneEditor::BounceView* view = nullptr;

    void SetUp() override
    {
        GeneratingProcessor::SetUp();
        ASSERT_TRUE (p.generate());
        editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->setSize (680, 800);
        editor->showCombinedTab (2);
        view = &editor->getBounceView();
        editor_kit::pumpMessages();
    }

    void TearDown() override
    {
        editor.reset();
        editor_kit::pumpMessages();
    }

    /** Shows part (0..35) through the part box, as a user choosing it. */
    void showPart (int part)
    {
        view->partBox.setSelectedId (part + 1, juce::sendNotificationSync);
        editor_kit::pumpMessages();
    }

    BounceSettings settings()
    {
        const StateLock lock (p.stateLock);
        return p.bounce;
    }

    juce::String status() const { return view->statusLabel.getText(); }
};

} // namespace bounce_kit
