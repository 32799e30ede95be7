// Hostile book files: each gives its reader's error, never a crash, a hang
// or more inflated bytes than the caps allow.

#include "book/BookArchive.h"
#include "book/BookImport.h"
#include "tests/TestEnvironment.h"
#include "tests/book/BookZipWriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace corvel;
using namespace book_fixtures;

namespace
{
    /** A raw deflate stream of count zero bytes, made in steps so that the
        bomb never exists inflated in the test either. */
    std::string deflatedZeros (int64_t count)
    {
        juce::MemoryOutputStream out;
        {
            // In zlib, windowBits -15 gives raw deflate with no zlib or gzip header, the form a
            // zip entry carries.
            juce::GZIPCompressorOutputStream deflater (out, 9, -15);
            const std::string block (1 << 20, '\0');
            // Writing in 1 MiB blocks keeps memory at one block. The last write is trimmed to
            // count - done, so 300 << 20 takes exactly 300 blocks.
            for (int64_t done = 0; done < count; done += static_cast<int64_t> (block.size()))
                deflater.write (block.data(), static_cast<size_t> (std::min<int64_t> (count - done, static_cast<int64_t> (block.size()))));
        }
        // The compressor's scope has ended by now, so the end of the stream has been flushed into
        // out before its bytes are copied.
        return std::string (static_cast<const char*> (out.getData()), out.getDataSize());
    }

    /** An archive entry stored as given (already deflated), declaring declared bytes. */
    std::string zipWithRawEntry (const std::vector<ZipEntrySpec>& before, const std::string& name,
                                 const std::string& deflated, uint32_t declared)
    {
        // The writer deflates its entries; this entry is written stored with
        // method 8 patched in, so that its deflate stream is used as it is.
        auto entries = before;
        // The entry is pushed last, so the rfind calls below land on its own headers and not on
        // those of earlier entries.
        entries.push_back ({ name, deflated, false, declared });
        auto bytes = zipBytes (entries);
        // Method field: 8 bytes into the local header and 10 into the central one.
        const auto local = bytes.rfind (std::string ("PK\x03\x04", 4));
        const auto central = bytes.rfind (std::string ("PK\x01\x02", 4));
        // Method 8 is deflate, so readers inflate bytes that were written stored.
        bytes[local + 8] = 8;
        bytes[central + 10] = 8;
        return bytes;
    }

    juce::File save (const juce::String& name, const std::string& bytes)
    {
        const auto file = testing_support::freshFolder ("hostile").getChildFile (name);
        file.replaceWithData (bytes.data(), bytes.size());
        return file;
    }

    std::vector<ZipEntrySpec> bookAround (const std::string& opf)
    {
        return { containerEntry(), { "OEBPS/content.opf", opf } };
    }

    juce::String epubError (const juce::File& file)
    {
        Libro book;
        juce::String error;
        // Every hostile epub must fail and leave the book without chapters. The error is returned
        // for the caller to compare.
        EXPECT_FALSE (readEpub (file, book, error));
        EXPECT_TRUE (book.capitulos.empty());
        return error;
    }

    // One page with a 2000-character paragraph, used wherever a book needs one readable chapter.
    const std::string longPage = pageXhtml ("Capítulo", { std::string (2000, 'a') });
}

TEST (BookHostile, RecursiveEntityPackageIsRefusedBeforeParsing)
{
    // The classic few-hundred-byte document that expands to gigabytes.
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY a \"lol\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;\">]><package>&d;</package>";
    EXPECT_EQ (epubError (writeZip (testing_support::freshFolder ("laughs").getChildFile ("risa.epub"), bookAround (laughs))),
               juce::String::fromUTF8 ("El índice del .epub (.opf) no se puede leer."));

    // Nor does a container with a declaration point anywhere: the .opf found by name is used.
    auto entries = bookAround (packageXml ({ "p" }, { "p" }));
    // The rootfile's path is an external SYSTEM entity, so resolving it would mean reading a file
    // outside the archive.
    entries[0].data = "<!DOCTYPE c [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><container><rootfiles><rootfile full-path=\"&x;\"/></rootfiles></container>";
    entries.push_back ({ "OEBPS/p.xhtml", longPage });
    Libro book;
    juce::String error;
    EXPECT_TRUE (readEpub (writeZip (testing_support::freshFolder ("laughs2").getChildFile ("b.epub"), entries), book, error)) << error;
    EXPECT_EQ (book.capitulos.size(), 1u);
}

TEST (BookHostile, ZipBombsAreRefusedWithinTheEntryCap)
{
    const auto bomb = deflatedZeros (int64_t { 300 } << 20);      // 300 MiB of zeros in about 300 KB
    struct Case { const char* what; uint32_t declared; EntryRead expected; };
    // The same bomb is declared three ways. An honest size above the cap is refused as tooLarge,
    // while 0 or a small size gives unreadable once inflation overruns it.
    for (const auto& c : std::vector<Case> {
             { "declared honestly, above the cap", 300u << 20, EntryRead::tooLarge },
             { "declared 0", 0u, EntryRead::unreadable },
             { "declared as a small page", 4096u, EntryRead::unreadable } })
    {
        const auto file = save ("bomba.epub", zipWithRawEntry (bookAround (packageXml ({ "p" }, { "p" })), "OEBPS/p.xhtml", bomb, c.declared));
        BookArchive archive (file);
        ASSERT_TRUE (archive.isOpen());
        std::string bytes;
        EXPECT_EQ (archive.readEntry (archive.findEntry ("OEBPS/p.xhtml"), bytes), c.expected) << c.what;
        // A refused read leaves the output empty, and the count of inflated bytes never passes the
        // per-entry cap.
        EXPECT_TRUE (bytes.empty());
        EXPECT_LE (archive.inflatedBytes(), maxBookEntryBytes) << c.what;

        // With its only page unreadable, the book reads as having no text chapters instead of
        // failing with a read error.
        EXPECT_EQ (epubError (file), juce::String::fromUTF8 ("El .epub no tiene capítulos con texto.")) << c.what;
    }
}

TEST (BookHostile, EntryLyingAboutItsSizeIsNotRead)
{
    const auto page = rawDeflate (longPage);
    // Declaring too little (10) or too much (real size + 100) both fail, so the inflated length
    // must match the declared size in both directions.
    for (const uint32_t declared : { 10u, static_cast<uint32_t> (longPage.size() + 100) })
    {
        const auto file = save ("miente.epub", zipWithRawEntry (bookAround (packageXml ({ "p" }, { "p" })), "OEBPS/p.xhtml", page, declared));
        BookArchive archive (file);
        std::string bytes;
        EXPECT_EQ (archive.readEntry (archive.findEntry ("OEBPS/p.xhtml"), bytes), EntryRead::unreadable) << declared;
        EXPECT_EQ (epubError (file), juce::String::fromUTF8 ("El .epub no tiene capítulos con texto.")) << declared;

        juce::ZipFile zip (file);
        juce::String text;
        // The plain ZipFile path through readZipEntryText refuses the same entry.
        EXPECT_FALSE (readZipEntryText (zip, "OEBPS/p.xhtml", text));
    }

    // The same page declared truthfully reads.
    const auto honest = save ("honesto.epub", zipWithRawEntry (bookAround (packageXml ({ "p" }, { "p" })), "OEBPS/p.xhtml", page,
                                                               static_cast<uint32_t> (longPage.size())));
    Libro book;
    juce::String error;
    EXPECT_TRUE (readEpub (honest, book, error)) << error;
}

TEST (BookHostile, HugeSpineIsRefusedAndRepeatedPagesStopAtTheBookBudget)
{
    // One spine item more than maxSpineItems triggers the count refusal.
    std::vector<std::string> spine (static_cast<size_t> (maxSpineItems) + 1, "p");
    auto entries = bookAround (packageXml ({ "p" }, spine));
    entries.push_back ({ "OEBPS/p.xhtml", longPage });
    // The refusal names what is too many, not a size the file does not have.
    EXPECT_EQ (epubError (writeZip (testing_support::freshFolder ("spine").getChildFile ("lomo.epub"), entries)),
               juce::String::fromUTF8 ("El .epub lista más de 10.000 páginas en su orden de lectura: no se puede abrir."));

    // Within the spine limit, one 1 MiB page listed 300 times would inflate
    // 300 MiB: the book stops at its budget.
    const auto bigPage = pageXhtml ("Capítulo", { std::string (1 << 20, 'a') });
    // 300 references to one 1 MiB page add up to 300 MiB, past the book's inflated budget.
    entries = bookAround (packageXml ({ "p" }, std::vector<std::string> (300, "p")));
    entries.push_back ({ "OEBPS/p.xhtml", bigPage });
    const auto file = writeZip (testing_support::freshFolder ("budget").getChildFile ("repite.epub"), entries);
    EXPECT_EQ (epubError (file), juce::String::fromUTF8 ("El fichero es demasiado grande para abrirlo."));

    BookArchive archive (file);
    std::string bytes;
    int reads = 0;
    // The same entry is read until the archive refuses. The number of reads equals the whole
    // copies of the page that fit in maxBookInflatedBytes, so the budget is charged per read and
    // not per distinct entry.
    while (archive.readEntry (archive.findEntry ("OEBPS/p.xhtml"), bytes) == EntryRead::ok)
        ++reads;
    EXPECT_EQ (reads, static_cast<int> (maxBookInflatedBytes / static_cast<int64_t> (bigPage.size())));
    EXPECT_LE (archive.inflatedBytes(), maxBookInflatedBytes);
}

TEST (BookHostile, PathsThatAreNotRegularFilesAreRefusedWithoutBlocking)
{
    const auto folder = testing_support::freshFolder ("fifo");
    // Each name picks a different reader by its extension: epub, docx, and plain text for the
    // rest.
    for (const char* name : { "libro.epub", "carta.docx", "capitulo.txt" })
    {
        const auto fifo = folder.getChildFile (name);
        // Opening a named pipe for reading blocks until a writer appears, which is the hang this
        // test guards against.
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
        const auto missing = folder.getChildFile (juce::String ("falta-") + name);
        // Each reader is tried on the FIFO, on a path that does not exist, and on the folder
        // itself, and must give its usual open error for all three.
        for (const auto& file : { fifo, missing, folder })
        {
            Libro book;
            std::string text;
            juce::String error;
            // The format comes from the FIFO's name, so the missing file and the folder go to the
            // same reader.
            switch (bookFormatOf (fifo))
            {
                case BookFormat::epub:
                    EXPECT_FALSE (readEpub (file, book, error));
                    EXPECT_EQ (error, juce::String::fromUTF8 ("No es un libro .epub válido (no se puede abrir como zip)."));
                    break;
                case BookFormat::docx:
                    EXPECT_FALSE (readDocx (file, text, error));
                    EXPECT_EQ (error, juce::String::fromUTF8 ("No es un documento de Word válido (.docx)."));
                    break;
                default:
                    EXPECT_FALSE (readTextBook (file, text, error));
                    EXPECT_EQ (error, "No se puede leer el fichero.");
                    break;
            }
        }
    }
}

TEST (BookHostile, BrokenContainersGiveTheirReadersErrors)
{
    struct Case { const char* what; std::vector<ZipEntrySpec> entries; const char* error; };
    const std::vector<Case> cases {
        { "no package document", { containerEntry(), { "OEBPS/p.xhtml", longPage } }, "El .epub no tiene índice (.opf)." },
        { "package is not XML", bookAround ("<package><manifest>"), "El índice del .epub (.opf) no se puede leer." },
        { "package nested too deep", bookAround (std::string (5000, '<') ), "El índice del .epub (.opf) no se puede leer." },
        { "no spine", bookAround ("<package><manifest><item id=\"p\" href=\"p.xhtml\" media-type=\"application/xhtml+xml\"/></manifest></package>"),
          "El .epub no dice en qué orden se leen sus páginas." },
        { "no html item", bookAround ("<package><manifest><item id=\"p\" href=\"p.css\" media-type=\"text/css\"/></manifest><spine><itemref idref=\"p\"/></spine></package>"),
          "El .epub no dice en qué orden se leen sus páginas." },
        { "pages outside the archive's root", bookAround ("<package><manifest><item id=\"p\" href=\"../../../../etc/passwd\" media-type=\"text/html\"/></manifest><spine><itemref idref=\"p\"/></spine></package>"),
          "El .epub no tiene capítulos con texto." } };
    for (const auto& c : cases)
        EXPECT_EQ (epubError (writeZip (testing_support::freshFolder ("broken").getChildFile ("roto.epub"), c.entries)),
                   juce::String::fromUTF8 (c.error)) << c.what;

    const auto notZip = save ("texto.epub", "esto no es un zip");
    EXPECT_EQ (epubError (notZip), juce::String::fromUTF8 ("No es un libro .epub válido (no se puede abrir como zip)."));

    struct DocxCase { const char* what; std::string bytes; const char* error; };
    // 40 MiB of zeros. Declaring that size honestly already draws the size error from the docx
    // reader.
    const auto bomb = deflatedZeros (int64_t { 40 } << 20);
    const std::vector<DocxCase> docxCases {
        { "not a zip", "PK nada", "No es un documento de Word válido (.docx)." },
        { "no document entry", zipBytes ({ { "word/Document.xml", "<w:p><w:r><w:t>x</w:t></w:r></w:p>" } }), "No es un documento de Word válido (.docx)." },
        { "a bomb declared honestly", zipWithRawEntry ({}, "word/document.xml", bomb, 40u << 20), "El fichero es demasiado grande para abrirlo." },
        { "a bomb declaring little", zipWithRawEntry ({}, "word/document.xml", bomb, 100), "No se puede leer el documento." },
        { "a broken deflate stream", zipWithRawEntry ({}, "word/document.xml", "\xFF\xFF\xFF garbage", 50), "No se puede leer el documento." },
        { "no text", zipBytes ({ { "word/document.xml", "<!DOCTYPE d [<!ENTITY e \"x\">]><w:body><w:p> </w:p><w:p><w:r><w:t>  </w:t></w:r></w:p></w:body>" } }),
          "El documento no tiene texto." } };
    for (const auto& c : docxCases)
    {
        // text starts out non-empty, so the check below shows that a failed read clears it.
        std::string text = "previo";
        juce::String error;
        EXPECT_FALSE (readDocx (save ("doc.docx", c.bytes), text, error)) << c.what;
        EXPECT_EQ (error, juce::String::fromUTF8 (c.error)) << c.what;
        EXPECT_TRUE (text.empty()) << c.what;
    }
}

TEST (BookHostile, EntryNamesThatAreNotUtf8AreNeverLookedUp)
{
    // A name cut in the middle of a sequence: JUCE's string functions
    // would step past its end. The book around it still reads.
    auto entries = bookAround (packageXml ({ "p" }, { "p" }));
    // Both broken names are inserted at the front, so they become entries 0 and 1 and the book's
    // real entries follow them.
    entries.insert (entries.begin(), { std::string ("OEBPS/\xF0"), "x" });
    entries.insert (entries.begin(), { std::string ("\xC3.OPF\xF0"), "x" });
    entries.push_back ({ "OEBPS/p.xhtml", longPage });
    const auto file = writeZip (testing_support::freshFolder ("names").getChildFile ("nombres.epub"), entries);
    Libro book;
    juce::String error;
    EXPECT_TRUE (readEpub (file, book, error)) << error;
    EXPECT_EQ (book.capitulos.size(), 1u);

    juce::ZipFile zip (file);
    std::string name;
    // Entry 0, a broken name, is refused, while entry 2, the container, gives its name.
    EXPECT_FALSE (zipEntryName (zip, 0, name));
    EXPECT_TRUE (zipEntryName (zip, 2, name));
    juce::String text;
    // Lookup by name ignores case, so this finds OEBPS/p.xhtml.
    EXPECT_TRUE (readZipEntryText (zip, "oebps/P.XHTML", text));
    EXPECT_TRUE (text.contains ("aaaa"));
}

TEST (BookHostile, TextBooksHaveASizeCap)
{
    const auto file = testing_support::freshFolder ("big-text").getChildFile ("enorme.txt");
    {
        juce::FileOutputStream out (file);
        const std::string block (1 << 20, 'a');
        // Writes 1 MiB blocks until the total exceeds maxTextBookBytes, leaving the file at most
        // one block past the cap.
        for (int64_t written = 0; written <= maxTextBookBytes; written += static_cast<int64_t> (block.size()))
            out.write (block.data(), block.size());
    }
    std::string text;
    juce::String error;
    EXPECT_FALSE (readTextBook (file, text, error));
    EXPECT_EQ (error, "El fichero es demasiado grande para abrirlo.");
    EXPECT_TRUE (text.empty());
}
