#include "book/BookArchive.h"

#include "book/BookText.h"
#include "platform/FileKind.h"
#include "textguard/TextGuard.h"

#include <algorithm>
#include <cstring>

namespace corvel
{

namespace
{
    std::string foldedName (const std::string& utf8)
    {
        return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size())).toLowerCase().toStdString();
    }
}

bool zipEntryName (const juce::ZipFile& zip, int index, std::string& name)
{
    // JUCE copies an entry's name bytes into its juce::String unchecked, and
    // its string functions step over a cut sequence past the terminating
    // zero; only the raw bytes are read here, up to that zero.
    name.clear();
    const auto* entry = zip.getEntry (index);
    if (entry == nullptr)
        return false;
    const char* raw = entry->filename.toRawUTF8();
    name.assign (raw, std::strlen (raw));
    return textguard::isValidUtf8 (name.data(), name.size());
}

EntryRead readZipEntryBytes (juce::ZipFile& zip, int index, std::string& bytes, int64_t budget)
{
    bytes.clear();
    const auto* entry = zip.getEntry (index);
    if (entry == nullptr)
        return EntryRead::missing;
    const int64_t declared = entry->uncompressedSize;
    if (declared > maxBookEntryBytes)
        return EntryRead::tooLarge;
    if (declared > budget)
        return EntryRead::overBudget;

    std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
    if (stream == nullptr)
        return EntryRead::unreadable;

    // One byte more than declared is asked for, so a stream that inflates
    // past its declared size (a ZIP bomb declaring 0) is caught after one
    // chunk instead of running on.
    constexpr int chunkBytes = 64 * 1024;
    char chunk[chunkBytes];
    bytes.reserve (static_cast<size_t> (std::min<int64_t> (declared, 4 << 20)));
    while (true)
    {
        const auto wanted = static_cast<int> (std::min<int64_t> (chunkBytes, declared + 1 - static_cast<int64_t> (bytes.size())));
        const int got = stream->read (chunk, wanted);
        if (got <= 0)
            break;
        bytes.append (chunk, static_cast<size_t> (got));
        if (static_cast<int64_t> (bytes.size()) > declared)
        {
            bytes.clear();
            return EntryRead::unreadable;
        }
    }
    if (static_cast<int64_t> (bytes.size()) != declared)
    {
        // A deflate stream that ends early or breaks gives fewer bytes than
        // the entry declared: the text would be cut without a word.
        bytes.clear();
        return EntryRead::unreadable;
    }
    return EntryRead::ok;
}

bool readZipEntryText (juce::ZipFile& zip, const juce::String& entryName, juce::String& text)
{
    const auto wanted = entryName.toStdString();
    const auto wantedFolded = foldedName (wanted);
    int index = -1;
    std::string name;
    for (int i = 0; i < zip.getNumEntries() && index < 0; ++i)
        if (zipEntryName (zip, i, name) && name == wanted)
            index = i;
    for (int i = 0; i < zip.getNumEntries() && index < 0; ++i)
        if (zipEntryName (zip, i, name) && foldedName (name) == wantedFolded)
            index = i;
    if (index < 0)
        return false;
    std::string bytes;
    if (readZipEntryBytes (zip, index, bytes) != EntryRead::ok)
        return false;
    const auto utf8 = repairUtf8 (bytes.data(), bytes.size());
    text = juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
    return true;
}

BookArchive::BookArchive (const juce::File& file)
{
    // A pipe or a device would block the open or never end; only a regular
    // file of a book's size is opened at all.
    if (platform::fileKind (file) != platform::FileKind::regularFile)
        return;
    if (file.getSize() > maxBookFileBytes)
    {
        tooLarge = true;
        return;
    }
    auto archive = std::make_unique<juce::ZipFile> (file);
    const int count = archive->getNumEntries();
    if (count <= 0)
        return;
    std::string name;
    for (int i = 0; i < count; ++i)
    {
        if (! zipEntryName (*archive, i, name))
            continue;                                   // a name that is not UTF-8 names no page
        names.push_back ({ name, i });
        exactNames.emplace (name, i);                   // emplace keeps the first of a repeated name
        foldedNames.emplace (foldedName (name), i);
    }
    zip = std::move (archive);
}

BookArchive::~BookArchive() = default;

int BookArchive::findEntry (const juce::String& name, bool exactOnly) const
{
    if (zip == nullptr)
        return -1;
    if (const auto exact = exactNames.find (name.toStdString()); exact != exactNames.end())
        return exact->second;
    if (exactOnly)
        return -1;
    if (const auto folded = foldedNames.find (foldedName (name.toStdString())); folded != foldedNames.end())
        return folded->second;
    return -1;
}

juce::String BookArchive::firstEntryEndingWith (const juce::String& suffix) const
{
    for (const auto& [name, index] : names)
        if (const auto text = juce::String::fromUTF8 (name.data(), static_cast<int> (name.size())); text.endsWithIgnoreCase (suffix))
            return text;
    return {};
}

EntryRead BookArchive::readEntry (int index, std::string& bytes)
{
    bytes.clear();
    if (zip == nullptr || index < 0)
        return EntryRead::missing;
    const auto left = maxBookInflatedBytes - inflated;
    const auto result = readZipEntryBytes (*zip, index, bytes, left);
    inflated += static_cast<int64_t> (bytes.size());
    if (result == EntryRead::ok)
        return result;
    if (result == EntryRead::overBudget)
        return result;
    // A refused stream may have inflated up to its declared size plus one
    // chunk before it was caught; that work counts too.
    if (const auto* entry = zip->getEntry (index); entry != nullptr && result == EntryRead::unreadable)
        inflated += std::min<int64_t> (entry->uncompressedSize, maxBookEntryBytes);
    return result;
}

} // namespace corvel
