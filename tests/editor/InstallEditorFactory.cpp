// The plug-in target hands every processor the editor's factory; the editor's
// tests do the same before the first test.

#include "core/MelvaneProcessor.h"
#include "editor/MelvaneEditor.h"
#include "tests/TestEnvironment.h"

namespace
{
    void installEditorFactory() { MelvaneProcessor::setEditorFactory (&MelvaneEditor::create); }

    const testing_support::IsolationStep editorFactory (&installEditorFactory);
}
