#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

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
