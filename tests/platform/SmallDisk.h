#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace testing_support
{

/** A small tmpfs mounted over a folder for one scope (a full disk once its
    bytes are used, or a read-only one after makeReadOnly), unmounted at its
    end. Needs the right to mount (root): mounted is false otherwise and the
    test skips. */
struct SmallDisk
{
    SmallDisk (const juce::File& where, const juce::String& size)
        : folder (where)
    {
        folder.createDirectory();
        mounted = run ("mount -t tmpfs -o size=" + size + " quillmere-test " + folder.getFullPathName().quoted());
    }

    ~SmallDisk()
    {
        if (mounted)
            run ("umount " + folder.getFullPathName().quoted());
    }

    bool makeReadOnly() { return mounted && run ("mount -o remount,ro " + folder.getFullPathName().quoted()); }

    /** Fills the disk with fillerName, then gives back roomLeft bytes (whole
        pages), so that a later write of more than that fits in part and then
        fails as a nearly full disk fails it: a short write, then ENOSPC. */
    bool fill (juce::int64 roomLeft = 0) const
    {
        const auto path = folder.getChildFile (fillerName).getFullPathName();
        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        std::vector<char> chunk (65536, 'r');
        off_t size = 0;
        for (;;)
        {
            const auto written = ::write (fd, chunk.data(), chunk.size());
            if (written <= 0)
                break;
            size += written;
        }
        const bool full = errno == ENOSPC;
        const bool trimmed = roomLeft <= 0 || ::ftruncate (fd, std::max<off_t> (0, size - (off_t) roomLeft)) == 0;
        ::close (fd);
        return full && trimmed;
    }

    /** Every name in the disk's top folder, hidden ones too, but the filler. */
    juce::StringArray namesHeld() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
            if (f.getFileName() != fillerName)
                names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    static constexpr const char* fillerName = "relleno";

    static bool run (const juce::String& command)
    {
        return std::system ((command + " 2>/dev/null").toRawUTF8()) == 0;
    }

    juce::File folder;
    bool mounted = false;

    SmallDisk (const SmallDisk&) = delete;
    SmallDisk& operator= (const SmallDisk&) = delete;
};

} // namespace testing_support
