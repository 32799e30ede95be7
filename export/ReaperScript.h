#pragma once

#include <juce_core/juce_core.h>

// The REAPER script of the DAW kit. Every text that goes into it passes
// luaStringLiteral, so no path or name can end a string early and become
// code. Pure functions; any thread.

/** A Lua string literal holding exactly the text's UTF-8 bytes: in double
    quotes, with backslash, double quote, line breaks and every other control
    byte escaped (control bytes as three-digit decimal escapes). */
juce::String luaStringLiteral (const juce::String& text);

/** "orchestra_reaper.lua": deletes every track of the open REAPER project,
    creates one named track per name in order (at least one name is
    expected), selects the first and imports the MIDI file there, all as one
    undo step "Melvane - crear proyecto". */
juce::String buildReaperScript (const juce::String& midiPath, const juce::StringArray& trackNames);
