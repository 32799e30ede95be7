#include "core/MelvaneProcessor.h"
#include "editor/MelvaneEditor.h"

// The processor factory of the standalone wrapper and the VST3 client: the
// caller owns the new processor. The processor's library sits below the
// window's, so the target hands it the editor's factory.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    MelvaneProcessor::setEditorFactory (&MelvaneEditor::create);
    return new MelvaneProcessor();
}
