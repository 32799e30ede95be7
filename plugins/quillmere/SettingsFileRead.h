#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>

/** Why the program did not read the settings file whole as it found it at
    its start, or empty when it did (or the file is missing or empty): the
    file does not parse as a settings file (damaged markup, cut short, bytes
    that are not XML, or anything after the document), or the state value it
    holds ("filterState") is empty or does not decode, so that no state
    reached the plug-in. A Spanish text for translate. What the plug-in
    itself refuses of a state that does reach it is the plug-in's to say.
    Message thread, before anything is saved over the file. */
std::string whySettingsAreNotReadWhole (const juce::PropertiesFile& settings);
