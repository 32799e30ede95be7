#include "book/SesionLibro.h"

#include "book/SessionStateGuard.h"

namespace corvel
{

bool SesionLibro::openBookFile (const juce::File& file, juce::String& error)
{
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
                    nombresLibro.clear();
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

            {
                const SessionStateGuard lock (procesador.projectStateLock());
                libroAbierto = Libro {};
                libro = juce::File();
                libroCapitulo = -1;
                nombresLibro.clear();
            }
            setChapter (text, file.getFileNameWithoutExtension());
            if (capitulo.parrafos.empty())
            {
                error = tr ("El fichero no tiene párrafos de texto.");
                return false;
            }
            return true;
        }

        case BookFormat::unsupported:
            break;
    }

    error = tr ("Formato no admitido: usa .txt, .md, .docx o .epub.");
    return false;
}

} // namespace corvel
