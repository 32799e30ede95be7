#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// The user's saved meter and the ways a host or a disk hands it back
// damaged, for the meter's own tests and for the built bundle in a host.

namespace meter_test
{
    /** The user's saved meter, as the meter writes it (197 bytes): a 6.5 dB
        correction, a pinned part, a measured part and level, and an
        equalisation. */
    inline juce::MemoryBlock usersMeterState()
    {
        juce::ValueTree tree ("Medidor");
        tree.setProperty ("ganancia", 6.5, nullptr);
        tree.setProperty ("parteFija", 40, nullptr);
        tree.setProperty ("parteMedida", 40, nullptr);
        tree.setProperty ("medido", -18.25, nullptr);
        tree.setProperty ("eqActiva", true, nullptr);
        tree.setProperty ("pasoAlto", 80.0, nullptr);
        tree.setProperty ("cuerpoHz", 250.0, nullptr);
        tree.setProperty ("cuerpoDb", 1.5, nullptr);
        tree.setProperty ("brilloHz", 5000.0, nullptr);
        tree.setProperty ("brilloDb", -2.0, nullptr);
        juce::MemoryOutputStream stream;
        tree.writeToStream (stream);
        return stream.getMemoryBlock();
    }

    struct DamagedState
    {
        const char* what;
        juce::MemoryBlock bytes;
    };

    /** The user's state as hosts and disks damage it, none of them empty. */
    inline std::vector<DamagedState> damagedMeterStates (const juce::MemoryBlock& users)
    {
        juce::MemoryBlock badBytes (users);
        badBytes[1] = static_cast<char> (0xff); // "M\xff\xfedor": the tree's type is no UTF-8 text
        badBytes[2] = static_cast<char> (0xfe);
        juce::MemoryBlock foreign;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("OtroPlugin"), foreign);
        juce::ValueTree otherTree ("PARAMETERS");
        otherTree.setProperty ("volumen", 0.8, nullptr);
        juce::MemoryOutputStream otherPlugin;
        otherTree.writeToStream (otherPlugin);
        return { { "cut to 98 bytes", juce::MemoryBlock (users.getData(), 98) },
                 { "bad bytes", badBytes },
                 { "another program's data", foreign },
                 { "another plug-in's value tree", otherPlugin.getMemoryBlock() } };
    }
}
