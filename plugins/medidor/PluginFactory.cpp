#include "meter/MedidorProcessor.h"

// The meter plug-in's processor factory for the VST3 client: the caller owns
// the new processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new MedidorProcessor();
}
