#pragma once

// A state the reader refuses the way a damaged disk or a careless edit
// leaves one: one Base64 character of the chapter's long text changed to
// "!". Plain bytes in and out, so that the tests of the built plug-in and
// program, which link no processor, damage states the same way.

#include <juce_core/juce_core.h>

#include <string_view>

namespace refused_states
{

/** The bytes with the 40th Base64 character of the chapter's long text
    (the element `<TextoLargo nombre="texto">`, wherever it lies in them)
    changed to "!"; empty when they hold no such text. */
inline juce::MemoryBlock withDamagedChapter (const juce::MemoryBlock& state)
{
    const std::string_view text (static_cast<const char*> (state.getData()), state.getSize());
    const auto holder = text.find ("<TextoLargo nombre=\"texto\">");
    if (holder == std::string_view::npos)
        return {};
    auto damaged = state;
    static_cast<char*> (damaged.getData())[text.find ('>', holder) + 40] = '!';
    return damaged;
}

} // namespace refused_states
