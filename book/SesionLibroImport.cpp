#include "book/SesionLibro.h"

#include "book/SessionStateGuard.h"

namespace corvel
{

bool SesionLibro::openBookFile (const juce::File& file, juce::String& error)
{
    // The run works through its own book: another file opened meanwhile
    // would be replaced by it at the next chapter without a word.
    if (libroEnMarcha)
    {
        error = tr ("Hay un libro en marcha: páralo antes de abrir otro fichero.");
        return false;
    }

    switch (bookFormatOf (file))
    {
        case BookFormat::epub:
        {
            Libro book;
            if (! readEpub (file, book, error))
                return false;

            {
                const SessionStateGuard lock (procesador.projectStateLock());
                // Linux names are case-sensitive: another spelling is another book.
                if (file.getFullPathName() != libro.getFullPathName())
                {
                    nombresLibro.clear();
                    analisisDeCapitulos.clear();
                }
                else
                {
                    // The same book again: what the user left in its current chapter stays.
                    keepChapterAnalysis();
                }
                libroAbierto = std::move (book);
                libro = file;
            }
            selectBookChapter (0);
            return true;
        }

        case BookFormat::docx:
        case BookFormat::plainText:
        {
            std::string text;
            const bool read = bookFormatOf (file) == BookFormat::docx ? readDocx (file, text, error)
                                                                    : readTextBook (file, text, error);
            if (! read)
                return false;

            // The file is checked whole before anything of the session
            // changes: a file without paragraphs leaves the open book, its
            // chapter and its edits as they were.
            if (splitIntoParagraphs (text, { ppm, 0.4, 2.0 }).parrafos.empty())
            {
                error = tr ("El fichero no tiene párrafos de texto.");
                return false;
            }

            {
                const SessionStateGuard lock (procesador.projectStateLock());
                libroAbierto = Libro {};
                libro = juce::File();
                libroCapitulo = -1;
                nombresLibro.clear();
                analisisDeCapitulos.clear();
            }
            setChapter (text, file.getFileNameWithoutExtension());
            return true;
        }

        case BookFormat::unsupported:
            break;
    }

    error = tr ("Formato no admitido: usa .txt, .md, .docx o .epub.");
    return false;
}

} // namespace corvel
