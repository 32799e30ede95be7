#include "platform/FileAside.h"

#include "platform/AtomicFile.h"
#include "platform/FileKind.h"
#include "platform/MillisecondClock.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>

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

namespace
{
    /** A file of the folder, its name starting with prefix, that already
        holds exactly these bytes; empty when there is none. */
    juce::File copyWithSameBytes (const juce::File& folder, const juce::String& prefix, const juce::MemoryBlock& bytes)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, prefix + "*", juce::File::findFiles))
        {
            const auto file = entry.getFile();
            if (fileKind (file) != FileKind::regularFile || file.getSize() != static_cast<juce::int64> (bytes.getSize()))
                continue;
            juce::MemoryBlock held;
            if (file.loadFileAsData (held) && held == bytes)
                return file;
        }
        return {};
    }
}

juce::Result keepBytesInFolder (const juce::File& folder, const juce::String& prefix, const juce::String& suffix,
                                const juce::MemoryBlock& bytes, juce::File& kept)
{
    kept = juce::File();
    auto written = folder.createDirectory();
    if (written.wasOk())
    {
        kept = copyWithSameBytes (folder, prefix, bytes);
        if (kept != juce::File())
            return written;
        kept = freeStampedFile (folder, prefix, suffix);
        written = kept != juce::File() ? writeFileAtomicallyChecked (kept, bytes.getData(), bytes.getSize())
                                       : juce::Result::fail (juce::String::fromUTF8 (std::strerror (EEXIST)));
    }
    if (written.failed())
    {
        const auto failure = describeWriteFailure (kept != juce::File() ? kept : folder, written);
        kept = juce::File();
        return juce::Result::fail (failure);
    }
    return written;
}

juce::Result moveSecretFileAside (const juce::File& file, juce::File& aside)
{
    aside = unreadableSibling (file);
    const auto fail = [&] (int error)
    {
        aside = juce::File();
        return juce::Result::fail (file.getFullPathName() + ": " + juce::String::fromUTF8 (std::strerror (error)));
    };
    if (aside == juce::File())
        return fail (EEXIST);
    if (std::rename (file.getFullPathName().toRawUTF8(), aside.getFullPathName().toRawUTF8()) != 0)
        return fail (errno);
    // Moved whole, with the mode it had; a copy of secrets is private
    // whatever that mode was. Should the system refuse, the file keeps the
    // mode its folder's owner gave it.
    ::chmod (aside.getFullPathName().toRawUTF8(), S_IRUSR | S_IWUSR);
    return juce::Result::ok();
}

} // namespace platform
