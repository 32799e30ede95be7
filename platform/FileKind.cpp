#include "platform/FileKind.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{

FileKind fileKind (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return FileKind::missing;

    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0)
        return FileKind::missing;
    if (S_ISREG (info.st_mode))
        return FileKind::regularFile;
    if (S_ISDIR (info.st_mode))
        return FileKind::folder;
    return FileKind::other;
}

juce::String readProblem (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return {};

    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? juce::String() : juce::String (std::strerror (errno));
    if (! S_ISREG (info.st_mode))
        return {};
    const int descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0)
        return juce::String (std::strerror (errno));
    ::close (descriptor);
    return {};
}

juce::String fileIdentity (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (path.isEmpty())
        return {};

    struct stat info {};
    if (::stat (path.toRawUTF8(), &info) != 0)
        return {};
    return juce::String ((juce::uint64) info.st_dev) + ":" + juce::String ((juce::uint64) info.st_ino) + ":"
         + juce::String ((juce::int64) info.st_size) + ":" + juce::String ((juce::int64) info.st_mtim.tv_sec) + "."
         + juce::String ((juce::int64) info.st_mtim.tv_nsec);
}

} // namespace platform
