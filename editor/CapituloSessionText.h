#pragma once

// The chapter tab's bridge between the session's text fields, which hold
// UTF-8 in std::string or juce::String, and the controls' juce::String.

#include <juce_core/juce_core.h>

#include <string>

namespace capitulo
{

inline juce::String shown (const std::string& text) { return juce::String::fromUTF8 (text.data(), (int) text.size()); }
inline juce::String shown (const juce::String& text) { return text; }

inline void store (std::string& field, const juce::String& text) { field = text.toStdString(); }
inline void store (juce::String& field, const juce::String& text) { field = text; }

} // namespace capitulo
