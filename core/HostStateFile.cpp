/*
 * Captures the processor's host state in memory, then writes it through the checked atomic writer,
 * returning a failed Result that describes any write failure.
 */
#include "core/HostStateFile.h"

#include "platform/AtomicFile.h"

juce::Result writeHostStateFile (juce::AudioProcessor& processor, const juce::File& file)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);
    if (const auto written = platform::writeFileAtomicallyChecked (file, data.getData(), data.getSize()); written.failed())
        return juce::Result::fail (platform::describeWriteFailure (file, written));
    return juce::Result::ok();
}
