#pragma once

#include "editor/MelvaneEditor.h"
#include "editor/OrchestrateView.h"
#include "tests/core/GenerationTestKit.h"

#include <memory>

namespace editor_kit
{

/** A window on a processor without a bank, with a four-bar melody and its
    own documents folder, showing the listen-and-edit tab. */
struct ListenTab : generation_kit::GeneratingProcessor
{
    std::unique_ptr<MelvaneEditor> editor;
    MelvaneEditor::OrchestrateView* view = nullptr;

    void SetUp() override
    {
        GeneratingProcessor::SetUp();
        editor.reset (dynamic_cast<MelvaneEditor*> (p.createEditor()));
        ASSERT_NE (editor, nullptr);
        editor->showCombinedTab (1);
        view = &editor->getOrchestrateView();
    }

    juce::String status() const { return view->statusLabel.getText(); }
};

} // namespace editor_kit
