#pragma once

#include <juce_core/juce_core.h>

namespace ia
{

/** The schema of the chapter-analysis answer object, as a var tree of
    DynamicObjects with members in their fixed order. */
juce::var analysisJsonSchema();

} // namespace ia
