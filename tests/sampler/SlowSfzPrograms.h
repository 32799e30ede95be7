#pragma once

// The SFZ programs that once took the readers minutes: a group of n opcodes
// over n regions, n #defines used over n lines, a file that includes itself
// twice, and a long path inherited by many regions. Shared by the bank reading test, which wants them read (or
// refused) promptly, and by bench/bank_reader_bench, which times them.

#include <string>

namespace testing_support
{

inline std::string groupOverRegions (int n)
{
    std::string text = "<group> sample=tone.wav\n";
    for (int i = 0; i < n; ++i)
        text += "o" + std::to_string (i) + "=1\n";
    for (int i = 0; i < n; ++i)
        text += "<region>\n";
    return text;
}

/** With withHighKey each region also ends at its key (hikey=$Dn), so the
    bench's programs keep the size and the work they have always been timed
    with; the test's regions set lokey only. */
inline std::string definesOverLines (int n, bool withHighKey)
{
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "#define $D" + std::to_string (i) + " " + std::to_string (i % 128) + "\n";
    text += "<group> sample=tone.wav\n";
    for (int i = 0; i < n; ++i)
    {
        text += "<region>lokey=$D" + std::to_string (i);
        if (withHighKey)
            text += " hikey=$D" + std::to_string (i);
        text += "\n";
    }
    return text;
}

inline std::string includesItselfTwice (int bytes)
{
    std::string text = "#include \"program.sfz\"\n#include \"program.sfz\"\n";
    while ((int) text.size() < bytes)
        text += "<region> sample=tone.wav\n";
    return text;
}

/** "a/" repeated to pathBytes bytes as the control's default_path over n
    regions that each name sample=tone.wav; with inGroup the long text is the
    group's sample instead ("a/" repeated, then tone.wav). */
inline std::string longInheritedPath (size_t pathBytes, int n, bool inGroup = false)
{
    std::string path;
    path.reserve (pathBytes + 8);
    while (path.size() + 2 <= pathBytes)
        path += "a/";
    std::string text = inGroup ? "<group> sample=" + path + "tone.wav\n"
                               : "<control> default_path=" + path + "\n<group> lokey=0\n";
    for (int i = 0; i < n; ++i)
        text += inGroup ? "<region>\n" : "<region> sample=tone.wav\n";
    return text;
}

} // namespace testing_support
