// Fuzz target: the EPUB and DOCX readers over arbitrary file images. Each
// input is written to a scratch file and read as a book and as a Word
// document; the page converter also reads it directly as a page.

#include "book/BookImport.h"
#include "book/BookText.h"
#include "textguard/TextGuard.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }

    bool validUtf8 (const std::string& text)
    {
        return textguard::isValidUtf8 (text.data(), text.size());
    }

    /** A text in the workflow's shape: valid UTF-8, every paragraph
        followed by a blank line. */
    void checkShape (const std::string& text)
    {
        check (validUtf8 (text));
        check (text.empty() || (text.size() >= 2 && text.compare (text.size() - 2, 2, "\n\n") == 0));
    }

    const juce::File& scratchFile()
    {
        static const juce::File file = []
        {
            auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                              .getChildFile ("quillmere-fuzz-book-" + juce::String (juce::Time::currentTimeMillis()));
            folder.createDirectory();
            return folder.getChildFile ("libro");
        }();
        return file;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // Written without JUCE's file stream, whose flush syncs to disk on every input.
    const auto& file = scratchFile();
    {
        std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (data), static_cast<std::streamsize> (size));
        check (out.good());
    }

    corvel::Libro book;
    juce::String error;
    if (corvel::readEpub (file, book, error))
    {
        check (error.isEmpty() && ! book.capitulos.empty());
        for (const auto& chapter : book.capitulos)
        {
            checkShape (chapter.texto);
            check (corvel::countLetterBytes (chapter.texto) >= corvel::minChapterLetterBytes);
        }
        check (corvel::chapterLabel (book, static_cast<int32_t> (book.capitulos.size()), false).isEmpty());
    }
    else
    {
        check (error.isNotEmpty() && book.capitulos.empty() && book.titulo.isEmpty());
    }

    std::string text;
    error.clear();
    if (corvel::readDocx (file, text, error))
    {
        checkShape (text);
        check (error.isEmpty() && juce::String::fromUTF8 (text.data(), static_cast<int> (text.size())).trim().isNotEmpty());
    }
    else
        check (error.isNotEmpty() && text.empty());

    // The page converter and the decoders on the raw bytes.
    const auto page = corvel::repairUtf8 (reinterpret_cast<const char*> (data), size);
    check (validUtf8 (page));
    std::string heading;
    const auto pageText = corvel::xhtmlToTextUtf8 (page, heading);
    checkShape (pageText);
    check (validUtf8 (heading) && heading.find_first_of ("\t\r\n") == std::string::npos);
    check (validUtf8 (corvel::decodeTextBytes (reinterpret_cast<const char*> (data), size)));
    check (validUtf8 (corvel::decodeHtmlEntitiesUtf8 (page)));
    return 0;
}
