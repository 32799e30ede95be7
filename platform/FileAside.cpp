#include "platform/FileAside.h"

#include "platform/AtomicFile.h"
#include "platform/MillisecondClock.h"

#include <cerrno>
#include <cstring>

namespace platform
{

juce::File freeStampedFile (const juce::File& folder, const juce::String& prefix, const juce::String& suffix)
{
    const auto stamp = juce::Time (currentTimeMillis()).formatted ("%Y%m%d-%H%M%S");
    auto file = folder.getChildFile (prefix + stamp + suffix);
    for (int n = 2; file.exists() && n < 1000; ++n)
        file = folder.getChildFile (prefix + stamp + "-" + juce::String (n) + suffix);
    return file.exists() ? juce::File() : file;
}

juce::File unreadableSibling (const juce::File& file)
{
    return freeStampedFile (file.getParentDirectory(), file.getFileName() + ".ilegible-");
}

juce::File moveFileAside (const juce::File& file)
{
    const auto aside = unreadableSibling (file);
    if (aside == juce::File() || ! file.moveFileTo (aside))
        return {};
    return aside;
}

juce::Result copyFileAside (const juce::File& file, juce::File& aside)
{
    aside = unreadableSibling (file);
    if (aside == juce::File())
        return juce::Result::fail (file.getFullPathName() + ": " + juce::String::fromUTF8 (std::strerror (EEXIST)));
    if (const auto copied = copyFileAtomicallyChecked (file, aside); copied.failed())
    {
        const auto failure = describeWriteFailure (aside, copied);
        aside = juce::File();
        return juce::Result::fail (failure);
    }
    return juce::Result::ok();
}

} // namespace platform
