#pragma once

// The plug-in's own bytes inside a host's copy of a hosted VST3 (the
// "IComponent" of JUCE's wrapper, Base64 text), read and changed as a test
// hands the built bundle a state of its choosing.

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace hostcopy
{
    /** The plug-in's bytes inside the host's copy: its state, then the
        wrapper's own data; empty when the copy holds none. */
    inline juce::MemoryBlock pluginBytesInside (const juce::MemoryBlock& hostState)
    {
        auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
        auto* component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;
        juce::MemoryBlock bytes;
        if (component != nullptr)
            bytes.fromBase64Encoding (component->getAllSubText());
        return bytes;
    }

    /** The host's copy with the plug-in's own bytes inside it changed by
        change (false: nothing to change); empty when the copy holds none or
        change refuses. */
    inline juce::MemoryBlock withPluginBytes (const juce::MemoryBlock& hostState, const std::function<bool (juce::MemoryBlock&)>& change)
    {
        auto wrapper = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), static_cast<int> (hostState.getSize()));
        auto* component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;
        if (component == nullptr)
            return {};
        juce::MemoryBlock bytes;
        bytes.fromBase64Encoding (component->getAllSubText());
        if (! change (bytes))
            return {};
        component->deleteAllTextElements();
        component->addTextElement (bytes.toBase64Encoding());
        juce::MemoryBlock changed;
        juce::AudioProcessor::copyXmlToBinary (*wrapper, changed);
        return changed;
    }

    /** The host's copy with the plug-in's bytes replaced by bytes. */
    inline juce::MemoryBlock withPluginBytesReplaced (const juce::MemoryBlock& hostState, const juce::MemoryBlock& bytes)
    {
        return withPluginBytes (hostState, [&bytes] (juce::MemoryBlock& held) { held = bytes; return true; });
    }
}
