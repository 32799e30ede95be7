#pragma once

#include <juce_core/juce_core.h>

namespace ia
{

/** The JSON schema "analisis_capitulo" of a structured analysis request: the
    answer object that the reply reader takes, "tono_general" and a list of
    "escenas" with their twelve members, every member required and no other
    allowed (what strict structured output demands), members in a fixed
    order. "receta" is limited to the mood-preset keys, read from the preset
    table at each call. A fresh tree each call. Any thread. */
juce::var analysisJsonSchema();

/** The schema of the analysis file the program writes (analisis.json): the
    request's schema with the file's own member "genero_musical" (a genre
    key or empty), which the file may carry. A fresh tree each call. */
juce::var analysisFileJsonSchema();

/** An object whose single member is "type" with the given type name. */
juce::var schemaLeaf (const char* type);

} // namespace ia
