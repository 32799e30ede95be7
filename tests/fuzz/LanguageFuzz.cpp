// Fuzz target: the language setting file "idioma.txt". The reader gives
// "es" or "en" for a file whose whole content is that word (any letter
// case, white space around it, a byte-order mark before it), "auto" for a
// file that does not start with one of them.

#include "language/Translation.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace
{
    /** The setting file of a product of its own in a scratch folder, so the
        run never touches the user's setting. */
    juce::File settingFile()
    {
        static const juce::File folder = [] {
            const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("quillmere-language-fuzz", "");
            scratch.createDirectory();
            setenv ("XDG_CONFIG_HOME", scratch.getFullPathName().toRawUTF8(), 1);
            return scratch;
        }();
        return languageSettingFile ("QuillmereFuzz");
    }

    std::string expected (const uint8_t* data, size_t size)
    {
        if (size > 4096)
            return "auto";
        std::string text (reinterpret_cast<const char*> (data), size);
        if (text.rfind ("\xEF\xBB\xBF", 0) == 0)
            text.erase (0, 3); // a byte-order mark, as a Windows editor writes one
        const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
        while (! text.empty() && isSpace (text.back()))
            text.pop_back();
        size_t start = 0;
        while (start < text.size() && isSpace (text[start]))
            ++start;
        text.erase (0, start);
        for (auto& c : text)
            c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
        return (text == "es" || text == "en") ? text : "auto";
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto file = settingFile();
    file.getParentDirectory().createDirectory();
    if (! file.replaceWithData (data, size))
        std::abort();
    if (size == 0 && ! file.existsAsFile())
        file.create();

    // A file that is exactly the word (ASCII white space around it) gives
    // it; nothing else may give "es" or "en" unless it starts with that word.
    const auto setting = readLanguageSetting ("QuillmereFuzz").toStdString();
    const auto strict = expected (data, size);
    if (setting != "es" && setting != "en" && setting != "auto")
        std::abort();
    if (strict != "auto" && setting != strict)
        std::abort();
    if (setting != "auto" && strict == "auto")
    {
        std::string text (reinterpret_cast<const char*> (data), std::min<size_t> (size, 4096));
        if (text.rfind ("\xEF\xBB\xBF", 0) == 0)
            text.erase (0, 3);
        const auto first = text.find_first_not_of (" \t\r\n\v\f");
        if (first == std::string::npos || text.size() < first + 2
            || std::tolower (static_cast<unsigned char> (text[first])) != setting[0]
            || std::tolower (static_cast<unsigned char> (text[first + 1])) != setting[1])
            std::abort();
    }
    return 0;
}
