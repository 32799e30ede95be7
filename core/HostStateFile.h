#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/** [message thread] Writes the processor's host state (getStateInformation)
    as a file of its own through the checked atomic writer, as the standalone
    program's "Guardar el estado" does. On failure the file keeps what it
    held and the message is "<path>: <system's reason>". */
juce::Result writeHostStateFile (juce::AudioProcessor& processor, const juce::File& file);
