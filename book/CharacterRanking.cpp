/*
 * Ranks the characters and places of a chapter's scenes by how many paragraphs their scenes span.
 * Names are capped, folded and merged by a linear search, and a stable sort puts the heaviest
 * first. Only the first maxKnownNames names are returned.
 */
#include "book/CharacterRanking.h"

#include "book/TextHelpers.h"

#include <algorithm>

namespace corvel
{

std::string cappedName (const std::string& name)
{
    // A 100-byte name is cut back to at most 80 bytes without splitting a UTF-8 character, and
    // then trimmed.
    return name.size() <= maxKnownNameBytes ? name : trimText (cutAtCharacter (name, maxKnownNameBytes));
}

std::vector<std::string> rankCharacters (const std::vector<Escena>& escenas)
{
    struct Entry
    {
        std::string name, folded;
        int64_t weight;
    };
    std::vector<Entry> entries;

    const auto add = [&] (const std::string& written, int64_t weight)
    {
        // The name is capped before folding, so two long names that share their first 80 bytes
        // merge into one entry.
        const auto name = cappedName (written);
        const auto folded = foldText (name);
        for (auto& e : entries)
        {
            if (e.folded == folded)
            {
                e.weight += weight;
                return;
            }
        }
        entries.push_back ({ name, folded, weight });
    };

    for (const auto& scene : escenas)
    {
        // The weight is the scene's paragraph count: desde 3 and hasta 7 give 5, and a reversed
        // range still counts as 1. The 64-bit arithmetic keeps extreme values from overflowing.
        const int64_t weight = std::max<int64_t> (static_cast<int64_t> (scene.hasta) - scene.desde + 1, 1);
        for (const auto& name : scene.personajes)
            add (name, weight);
        if (! scene.lugar.empty())
            add ("@" + scene.lugar, weight);
    }

    // Equal weights keep their order of first appearance.
    std::stable_sort (entries.begin(), entries.end(), [] (const Entry& a, const Entry& b) { return a.weight > b.weight; });

    std::vector<std::string> names;
    for (size_t i = 0; i < entries.size() && i < maxKnownNames; ++i)
        names.push_back (entries[i].name);
    return names;
}

} // namespace corvel
