#pragma once

#include <juce_core/juce_core.h>

class MelvaneProcessor;

/** What the listen and structure tabs say while the chapter music installed
    last takes the generations ("Generar" recomposes that chapter instead of
    orchestrating the user's melody). Texts in the interface language.
    Message thread. */
namespace chapter_hold
{

/** The name of the chapter that "Generar" recomposes now; empty when a
    generation orchestrates the base melody. */
juce::String holdingChapter (MelvaneProcessor& processor);

/** The note that "Generar" recomposes the chapter, and how to leave it. */
juce::String generateNote (const juce::String& chapter);

/** The status after a generation recomposed the chapter. */
juce::String recomposedStatus (const juce::String& chapter);

} // namespace chapter_hold
