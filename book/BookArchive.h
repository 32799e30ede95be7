#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// Reading the ZIP container of an EPUB or DOCX without trusting it. Nothing
// is extracted to disk. JUCE's own readers preallocate an entry's declared
// size and inflate without bound when that size is 0, so entries are read
// here in chunks: the declared size is checked against the cap first, and a
// stream that gives more than it declared is refused.

namespace corvel
{

/** Largest entry that a book reader inflates, in bytes. A novel's page is a
    few hundred KB at most. */
constexpr int64_t maxBookEntryBytes = int64_t { 32 } << 20;

/** Most bytes one book may inflate in all (its pages, index and container
    together, a page counted each time it is read). */
constexpr int64_t maxBookInflatedBytes = int64_t { 256 } << 20;

/** Largest book file the readers open: JUCE reads the archive's whole
    central directory into memory, and it may claim to span the file. */
constexpr int64_t maxBookFileBytes = int64_t { 512 } << 20;

/** Why an entry could not be read. */
enum class EntryRead
{
    ok,
    missing,      ///< no entry of that name
    unreadable,   ///< no stream, a broken deflate stream, or more bytes than the entry declared
    tooLarge,     ///< declared larger than maxBookEntryBytes
    overBudget    ///< the book has inflated maxBookInflatedBytes already
};

/** One book file's ZIP archive, opened only when it is a regular file no
    larger than maxBookFileBytes, with a name index built once (so a spine
    of thousands of items costs no search through every entry each time)
    and a running count of inflated bytes. Message thread (one reader at a
    time; JUCE's ZipFile is not shared). */
class BookArchive
{
public:
    explicit BookArchive (const juce::File& file);
    ~BookArchive();

    /** False when the file is not a regular file, is too large, or holds no entries. */
    bool isOpen() const noexcept { return zip != nullptr; }

    /** True when the file was refused only for its size. */
    bool wasTooLarge() const noexcept { return tooLarge; }

    /** The index of the entry named exactly so, else of the first entry in
        archive order whose name matches without regard to case; -1 when none. */
    int findEntry (const juce::String& name, bool exactOnly = false) const;

    /** The name of the first entry in archive order whose name ends with the
        suffix, compared without regard to case; empty when none. */
    juce::String firstEntryEndingWith (const juce::String& suffix) const;

    /** Inflates entry index into bytes under the caps. */
    EntryRead readEntry (int index, std::string& bytes);

    /** Bytes inflated so far. */
    int64_t inflatedBytes() const noexcept { return inflated; }

private:
    std::unique_ptr<juce::ZipFile> zip;
    std::vector<std::pair<std::string, int>> names;    ///< the entries with UTF-8 names, in archive order
    std::unordered_map<std::string, int> exactNames, foldedNames;
    int64_t inflated = 0;
    bool tooLarge = false;
};

/** The name of entry index as UTF-8 bytes; false when there is no such
    entry or its name is not well-formed UTF-8 (such an entry is never
    looked up: JUCE's string functions would read past its name). */
bool zipEntryName (const juce::ZipFile& zip, int index, std::string& name);

/** Inflates one entry of an open archive under maxBookEntryBytes, with no
    budget beyond that entry: the declared size is checked first and the
    stream is read in chunks. */
EntryRead readZipEntryBytes (juce::ZipFile& zip, int index, std::string& bytes, int64_t budget = maxBookEntryBytes);

/** The text of the entry named so (exact name first, then the first match
    without regard to case) as UTF-8, any byte that is not well-formed UTF-8
    replaced by U+FFFD. False when there is no such entry or it cannot be
    read within the caps. */
bool readZipEntryText (juce::ZipFile& zip, const juce::String& entryName, juce::String& text);

} // namespace corvel
