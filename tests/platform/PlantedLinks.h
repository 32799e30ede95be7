#pragma once

#include <juce_core/juce_core.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support
{

/** A user other than the one running the tests: "nobody". */
constexpr uid_t otherUser = 65534;

/** A folder shared as /tmp is (or with another mode), owned by owner. False
    when it could not be given that owner (changing owners needs root). */
inline bool makeSharedFolder (const juce::File& folder, uid_t owner, mode_t mode = 01777)
{
    const auto path = folder.getFullPathName();
    return folder.createDirectory().wasOk() && ::chmod (path.toRawUTF8(), mode) == 0
        && ::chown (path.toRawUTF8(), owner, (gid_t) -1) == 0;
}

/** A symbolic link with the text given, owned by owner, as a user who shares
    the folder would plant it. False when the link could not be made or given
    that owner (lchown to another user needs root). */
inline bool plantLink (const juce::File& link, const juce::String& text, uid_t owner)
{
    const auto path = link.getFullPathName();
    return ::symlink (text.toRawUTF8(), path.toRawUTF8()) == 0 && ::lchown (path.toRawUTF8(), owner, (gid_t) -1) == 0;
}

/** The bytes the system's own open of a path reads (links followed by the
    kernel, under its rules); empty when it cannot be opened. */
inline std::string systemRead (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

inline std::string systemRead (const juce::File& file) { return systemRead (file.getFullPathName().toStdString()); }

/** Bytes as a failure can show them: a short text as it is, a long one by
    its size and hash. */
inline std::string bytesSummary (const std::string& bytes)
{
    return bytes.size() <= 64 ? bytes : std::to_string (bytes.size()) + " bytes, hash " + std::to_string (std::hash<std::string>() (bytes));
}

/** Everything below a folder as it stands on the disk, links not followed:
    each entry's relative path with its kind, mode, owner, and a file's bytes
    (a long one's size and hash) or a link's text. Two snapshots differ exactly where something changed. */
inline std::map<std::string, std::string> treeSnapshot (const juce::File& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    const fs::path top (root.getFullPathName().toStdString());
    for (const auto& entry : fs::recursive_directory_iterator (top))
    {
        struct stat info {};
        if (::lstat (entry.path().c_str(), &info) != 0)
            continue;
        // By text, not fs::relative: that one resolves links, and a link would take its target's name.
        auto& held = tree[entry.path().lexically_relative (top).string()];
        held = std::to_string (info.st_mode) + " " + std::to_string (info.st_uid) + " ";
        if (S_ISLNK (info.st_mode))
            held += "-> " + fs::read_symlink (entry.path()).string();
        else if (S_ISREG (info.st_mode))
            held += bytesSummary (systemRead (entry.path().string()));
    }
    return tree;
}

} // namespace testing_support
