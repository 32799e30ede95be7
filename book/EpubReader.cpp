/*
 * Reads an EPUB archive into a Libro. It finds the package document through
 * META-INF/container.xml, or else through any entry ending in .opf, and takes the title and
 * creator from its metadata. It then maps the HTML manifest items by id and walks the spine in
 * order, turning each page into text that starts a new chapter or continues the previous one.
 * Chapters with too few letters are dropped, and the remaining ones are checked for size. On
 * success readEpub returns true and book holds the result; on failure it returns false, book is
 * left empty, and error holds the message.
 */
#include "book/BookImport.h"

#include "book/BookArchive.h"
#include "book/BookText.h"
#include "language/Translation.h"
#include "textguard/TextGuard.h"
#include "textguard/XmlGuard.h"

#include <algorithm>
#include <map>

namespace corvel
{

namespace
{
    constexpr const char* notAZip = "No es un libro .epub válido (no se puede abrir como zip).";
    constexpr const char* noIndex = "El .epub no tiene índice (.opf).";
    constexpr const char* indexUnreadable = "El índice del .epub (.opf) no se puede leer.";
    constexpr const char* noReadingOrder = "El .epub no dice en qué orden se leen sus páginas.";
    constexpr const char* noChapters = "El .epub no tiene capítulos con texto.";
    constexpr const char* tooLarge = "El fichero es demasiado grande para abrirlo.";
    constexpr const char* tooManyPages = "El .epub lista más de 10.000 páginas en su orden de lectura: no se puede abrir.";

    /** A package document holds a manifest and a spine item per page and a
        few dozen metadata elements; these bounds leave room for the largest
        book a reader would open while keeping the parser's memory small. */
    textguard::XmlLimits packageLimits()
    {
        // Element and attribute counts grow with maxSpineItems: four elements and sixteen
        // attributes per allowed spine item, plus fixed headroom for metadata.
        textguard::XmlLimits limits;
        limits.maxDepth = 32;
        limits.maxAttributeBytes = 64 * 1024;
        limits.maxElements = 4 * maxSpineItems + 10000;
        limits.maxAttributes = 16 * maxSpineItems + 40000;
        return limits;
    }

    // Compares case-insensitively and ignores any namespace prefix, so "opf:Manifest" matches
    // "manifest".
    bool nameIs (const juce::XmlElement& element, const char* name)
    {
        return element.getTagNameWithoutNamespace().equalsIgnoreCase (name);
    }

    // A null parent yields null, so lookups can be chained without checks, as firstChild
    // (firstChild (root, "rootfiles"), "rootfile") does.
    const juce::XmlElement* firstChild (const juce::XmlElement* parent, const char* name)
    {
        if (parent == nullptr)
            return nullptr;
        for (const auto* child : parent->getChildIterator())
            if (nameIs (*child, name))
                return child;
        return nullptr;
    }

    juce::String textOf (const juce::XmlElement* element)
    {
        return element != nullptr ? element->getAllSubText().trim() : juce::String();
    }

    /** The entry's text as valid UTF-8, or the reason it could not be read. */
    EntryRead readText (BookArchive& archive, const juce::String& name, std::string& text)
    {
        // A negative index means the entry does not exist. Otherwise readEntry's result is
        // returned as is, and text is filled only when that result is ok.
        const int index = archive.findEntry (name);
        if (index < 0)
            return EntryRead::missing;
        std::string bytes;
        const auto result = archive.readEntry (index, bytes);
        if (result == EntryRead::ok)
            text = repairUtf8 (bytes.data(), bytes.size());
        return result;
    }

    std::unique_ptr<juce::XmlElement> parseEntryXml (const std::string& text, const textguard::XmlLimits& limits = {})
    {
        // Editors on Windows often start the container or the package with a byte-order mark.
        const size_t start = text.compare (0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        // start is 3 only when the first three bytes match the mark, so text.size() - start cannot
        // underflow on short text.
        return textguard::parseXml (juce::String::fromUTF8 (text.data() + start, static_cast<int> (text.size() - start)), nullptr, limits);
    }

    juce::String packagePath (BookArchive& archive)
    {
        std::string container;
        if (readText (archive, "META-INF/container.xml", container) == EntryRead::ok)
            if (const auto root = parseEntryXml (container))
                if (const auto* rootfile = firstChild (firstChild (root.get(), "rootfiles"), "rootfile"))
                    if (const auto path = rootfile->getStringAttribute ("full-path"); path.isNotEmpty())
                        return path;
        // Used when container.xml is absent, unparsable or has no full-path attribute. The result
        // may be empty, and readEpub treats that as a missing index.
        return archive.firstEntryEndingWith (".opf");
    }

    struct ManifestItem
    {
        juce::String path;
        // Set when the item's properties contain "nav". readEpub skips such pages even when the
        // spine lists them.
        bool navigation = false;
    };

    int hexValue (char c) noexcept
    {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        // -1 marks a character that is not a hex digit, which resolveHref tests to reject an
        // escape.
        return -1;
    }

    // Always returns false, so callers can write "return fail (error, ...)".
    bool fail (juce::String& error, const char* text)
    {
        error = tr (text);
        return false;
    }

    /** Appends one page to the book: a page with a heading, or the first
        page, starts a chapter; a page without continues the last one. */
    void addPage (Libro& book, const std::string& text, const std::string& heading)
    {
        // Example: pages A (heading "I"), B (no heading) and C (heading "II") give two chapters,
        // "I" holding A+B and "II" holding C. A first page without a heading opens an untitled
        // chapter.
        if (! heading.empty() || book.capitulos.empty())
        {
            CapituloLibro chapter;
            chapter.titulo = juce::String::fromUTF8 (heading.data(), static_cast<int> (heading.size()));
            chapter.texto = text;
            book.capitulos.push_back (std::move (chapter));
        }
        else
        {
            book.capitulos.back().texto += text;
        }
    }
}

bool readEpub (const juce::File& file, Libro& book, juce::String& error)
{
    // Cleared first, so every failure path leaves an empty book rather than whatever the caller
    // passed in.
    book = Libro();
    BookArchive archive (file);
    if (! archive.isOpen())
        return fail (error, archive.wasTooLarge() ? tooLarge : notAZip);

    const auto opfPath = packagePath (archive);
    std::string opfText;
    const auto opfRead = opfPath.isEmpty() ? EntryRead::missing : readText (archive, opfPath, opfText);
    if (opfRead != EntryRead::ok)
        return fail (error, noIndex);
    const auto package = parseEntryXml (opfText, packageLimits());
    if (package == nullptr)
        return fail (error, indexUnreadable);

    const auto slash = opfPath.lastIndexOfChar ('/');
    // The folder of the package document with its trailing slash, for example "OEBPS/content.opf"
    // gives "OEBPS/". Manifest hrefs are resolved against it.
    const auto base = slash >= 0 ? opfPath.substring (0, slash + 1) : juce::String();

    const auto* metadata = firstChild (package.get(), "metadata");
    Libro result;
    result.titulo = textOf (firstChild (metadata, "title"));
    result.autor = textOf (firstChild (metadata, "creator"));

    // Keyed by manifest id. A duplicate id keeps the later item, and only media types containing
    // "html" are recorded.
    std::map<juce::String, ManifestItem> pages;
    if (const auto* manifest = firstChild (package.get(), "manifest"))
        for (const auto* item : manifest->getChildIterator())
            if (item->getStringAttribute ("media-type").containsIgnoreCase ("html"))
                pages[item->getStringAttribute ("id")] = { resolveHref (base, item->getStringAttribute ("href")),
                                                           item->getStringAttribute ("properties").contains ("nav") };

    const auto* spine = firstChild (package.get(), "spine");
    if (spine == nullptr || pages.empty())
        return fail (error, noReadingOrder);
    // Counts every child element of the spine before any page is read, so an oversized book is
    // refused without reading its pages.
    if (spine->getNumChildElements() > maxSpineItems)
        return fail (error, tooManyPages);

    for (const auto* itemref : spine->getChildIterator())
    {
        // Only the exact value "no" excludes a page from the reading order.
        if (itemref->getStringAttribute ("linear") == "no")
            continue;
        const auto page = pages.find (itemref->getStringAttribute ("idref"));
        if (page == pages.end() || page->second.navigation)
            continue;
        std::string pageText;
        const auto read = readText (archive, page->second.path, pageText);
        // A page over the read budget aborts the whole book, while any other read failure only
        // skips that page.
        if (read == EntryRead::overBudget)
            return fail (error, tooLarge);
        if (read != EntryRead::ok)
            continue;
        std::string heading;
        const auto text = xhtmlToTextUtf8 (pageText, heading);
        // Pages without letters neither start a chapter nor add to one, so their headings are lost
        // too.
        if (countLetterBytes (text) == 0)
            continue;
        addPage (result, text, heading);
    }

    auto& chapters = result.capitulos;
    // A short chapter is removed whole; its text is not merged into a neighbour.
    chapters.erase (std::remove_if (chapters.begin(), chapters.end(),
                                    [] (const CapituloLibro& c) { return countLetterBytes (c.texto) < minChapterLetterBytes; }),
                    chapters.end());
    if (chapters.empty())
        return fail (error, noChapters);
    // Labels use positions after the removal, so the numbers in a size error match the final
    // chapter list.
    for (size_t i = 0; i < chapters.size(); ++i)
        if (const auto problem = chapterTextSizeProblem (chapters[i].texto, chapterLabel (result, (int32_t) i, true));
            problem.isNotEmpty())
        {
            error = problem;
            return false;
        }

    book = std::move (result);
    return true;
}

juce::String resolveHref (const juce::String& baseFolder, const juce::String& href)
{
    // Only %XX escapes are decoded: a manifest path is a URL path, where "+"
    // is a plus sign. An escape that would end the text early (%00) or bytes
    // that are not UTF-8 leave the href as written; such a page is then
    // simply not found.
    const auto raw = href.toStdString();
    std::string decoded;
    decoded.reserve (raw.size());
    for (size_t i = 0; i < raw.size(); ++i)
    {
        // i + 2 < raw.size() ensures both digits exist. For example, "a%20b" gives high 2 and low
        // 0, which decodes to a space, while a trailing "%2" stays as written.
        const int high = i + 2 < raw.size() && raw[i] == '%' ? hexValue (raw[i + 1]) : -1;
        const int low = high >= 0 ? hexValue (raw[i + 2]) : -1;
        // A zero byte (%00) is not decoded and the three characters are copied literally.
        if (low >= 0 && high * 16 + low != 0)
        {
            decoded += static_cast<char> (high * 16 + low);
            i += 2;
            continue;
        }
        decoded += raw[i];
    }
    if (! textguard::isValidUtf8 (decoded.data(), decoded.size()))
        decoded = raw;

    const auto path = baseFolder + juce::String::fromUTF8 (decoded.data(), static_cast<int> (decoded.size()));
    juce::StringArray pieces;
    // Example: "OEBPS/" + "../Text/c.xhtml" gives the pieces OEBPS, then ".." removes it, then
    // Text and c.xhtml, producing "Text/c.xhtml". A ".." with nothing to remove is dropped, and
    // empty pieces from "//" or a leading slash vanish.
    for (const auto& piece : juce::StringArray::fromTokens (path, "/", {}))
    {
        if (piece.isEmpty() || piece == ".")
            continue;
        if (piece == "..")
        {
            if (! pieces.isEmpty())
                pieces.remove (pieces.size() - 1);
            continue;
        }
        pieces.add (piece);
    }
    return pieces.joinIntoString ("/");
}

// An out-of-range index gives an empty label. Index 2 with title "Fin" gives "3. Fin". Without a
// title it gives "3. " followed by the untitled word and the number again, which is passed through
// tr only when translated is true.
juce::String chapterLabel (const Libro& book, int32_t index, bool translated)
{
    if (index < 0 || static_cast<size_t> (index) >= book.capitulos.size())
        return {};
    const auto number = juce::String (index + 1);
    const auto& title = book.capitulos[static_cast<size_t> (index)].titulo;
    if (title.isNotEmpty())
        return number + ". " + title;
    constexpr const char* untitled = "Capítulo ";
    return number + ". " + (translated ? tr (untitled) : juce::String::fromUTF8 (untitled)) + number;
}

} // namespace corvel
