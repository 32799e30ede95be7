// Chapter folders, the chapter export and the book's character list.

#include "book/SesionLibro.h"

#include "book/ChapterExportFiles.h"
#include "book/ChapterFolders.h"
#include "book/CharacterFile.h"
#include "book/CharacterRanking.h"
#include "book/SavedAnalysis.h"
#include "book/SyncMap.h"
#include "book/TextDigest.h"
#include "export/MidiExportFiles.h"
#include "export/TextFileWriter.h"
#include "language/Translation.h"

namespace corvel
{
namespace
{
    /** The small file in a book or chapter folder that says which text the
        folder holds: the text's fingerprint on one line. */
    constexpr const char* folderMarkerName = ".quillmere-texto";
    constexpr juce::int64 maxMarkerBytes = 256;

    /** The fingerprint a folder's marker holds; empty without a readable marker. */
    std::string folderMarker (const juce::File& folder)
    {
        const auto marker = folder.getChildFile (folderMarkerName);
        if (! marker.existsAsFile() || marker.getSize() > maxMarkerBytes)
            return {};
        return marker.loadFileAsString().trim().toStdString();
    }

    /** Records in the folder which text it holds. */
    bool markFolder (const juce::File& folder, const std::string& digest)
    {
        if (folderMarker (folder) == digest)
            return true;
        return writeTextFileLf (folder.getChildFile (folderMarkerName), juce::String (digest) + "\n");
    }

    /** A book is told from another of the same title by its author and file name. */
    std::string bookDigest (const Libro& book, const juce::File& file)
    {
        return textDigest ((book.titulo + "\n" + book.autor + "\n" + file.getFileName()).toStdString());
    }
}

std::string SesionLibro::chapterDigest (const std::string& text)
{
    return textDigest (text);
}

juce::File SesionLibro::folderForText (const juce::File& parent, const juce::String& name, const std::string& digest)
{
    // A folder holds one text: one whose marker names another text is left
    // alone, and this text takes the next free "name (n)". A folder without
    // a marker (made before folders were marked) is taken as this text's.
    for (int32_t n = 1; n <= 999; ++n)
    {
        const juce::String suffix = n == 1 ? juce::String() : " (" + juce::String (n) + ")";
        const auto candidate = folderInside (parent, legalFolderName (name, suffix.getNumBytesAsUTF8()) + suffix);
        if (! candidate.isDirectory())
            return candidate;
        const auto held = folderMarker (candidate);
        if (held.empty() || held == digest)
            return candidate;
    }
    return folderInside (parent, name);
}

juce::File SesionLibro::bookFolder() const
{
    return folderForText (getOutputFolder(), bookFolderName (libroAbierto.titulo, libro), bookDigest (libroAbierto, libro));
}

juce::File SesionLibro::bookChapterFolder (int32_t index) const
{
    // The untranslated label: a folder must keep its name whatever language
    // the interface speaks, or its saved analysis would be lost.
    const auto& text = libroAbierto.capitulos[static_cast<size_t> (index)].texto;
    return folderForText (bookFolder(), chapterLabel (libroAbierto, index, false), chapterDigest (text));
}

juce::File SesionLibro::chapterFolder() const
{
    if (libroAbierto.capitulos.empty() || libroCapitulo < 0
        || libroCapitulo >= static_cast<int32_t> (libroAbierto.capitulos.size()))
    {
        const auto name = capitulo.titulo.empty() ? nombre : juce::String::fromUTF8 (capitulo.titulo.c_str());
        return folderForText (getOutputFolder(), name, chapterDigest (texto));
    }
    return folderForText (bookFolder(), chapterLabel (libroAbierto, libroCapitulo, false), chapterDigest (texto));
}

bool SesionLibro::exportChapter (bool withAudio, juce::String& message)
{
    if (! hayPlan)
    {
        message = tr ("Primero genera la música.");
        return false;
    }
    // Undo or A/B may have put another chapter's music (or none) in place:
    // its notes must never be filed as this chapter's.
    if (! musicaDelCapitulo())
    {
        message = tr ("La música que suena ya no es la de este capítulo: vuelve a generarla.");
        return false;
    }

    const bool inBook = ! libroAbierto.capitulos.empty() && libroCapitulo >= 0;
    const auto folder = chapterFolder();
    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
    {
        message = tr ("No se puede crear la carpeta ") + folder.getFullPathName();
        return false;
    }
    if (inBook)
        markFolder (folder.getParentDirectory(), bookDigest (libroAbierto, libro));
    if (! markFolder (folder, chapterDigest (texto)))
    {
        message = tr ("No se puede crear la carpeta ") + folder.getFullPathName();
        return false;
    }

    const auto map = computeSyncMap (capitulo, analisis.escenas, plan);
    const auto failed = writeChapterTextFiles (folder, chapterTextFiles (buildPrompt(), writeAnalysisJson (analisis),
                                                                        writeSyncMapCsv (map), writeSyncMapJson (map)));
    bool ok = failed == juce::File();
    if (ok)
        analisisEnCarpeta = textDigest (writeAnalysisJson (analisis));

    message = chapterTextFileList();
    if (! ok)
        message << tr (" (no se pudo escribir ") << failed.getFullPathName() << ")";

    juce::File midi;
    if (procesador.writeOrchestraMidi (midi) && midi.existsAsFile())
    {
        const auto target = folder.getChildFile ("musica.mid");
        if (copyFileAtomically (midi, target))
            message << ", musica.mid";
        else
        {
            ok = false;
            message << tr (" (no se pudo escribir ") << target.getFullPathName() << ")";
        }
    }
    else
    {
        ok = false;
        message << tr (" (el MIDI ha fallado)");
    }

    // A "musica.wav" of earlier music must not stay beside this music.
    if (! withAudio && ! procesador.isAudioRenderRunning())
        folder.getChildFile ("musica.wav").deleteFile();

    if (withAudio)
    {
        if (procesador.startChapterRender (folder.getChildFile ("musica.wav"), 4))
            message << ", musica.wav (renderizando)";
        else
        {
            ok = false;
            message << tr (" (el WAV no ha podido empezar: hay otro render en curso?)");
        }
    }
    return ok;
}

juce::File SesionLibro::writeCharacterFile()
{
    bool writeFailed = false;
    return writeCharacterFileChecked (writeFailed);
}

juce::File SesionLibro::writeCharacterFileChecked (bool& writeFailed)
{
    writeFailed = false;
    std::vector<CharacterEntry> entries;
    for (int32_t i = 0; i < (int32_t) libroAbierto.capitulos.size(); ++i)
    {
        const auto saved = readSavedAnalysisText (bookChapterFolder (i).getChildFile ("analisis.json"));
        if (! saved)
            continue;
        const auto paragraphs = splitIntoParagraphs (libroAbierto.capitulos[(size_t) i].texto, { ppm, 0.4, 2.0 });
        const auto analysis = parseAnalysisReply (*saved, (int32_t) paragraphs.parrafos.size());
        addChapterNames (entries, rankCharacters (analysis.escenas), i + 1);
    }
    if (entries.empty())
        return {};

    const auto file = bookFolder().getChildFile ("personajes.txt");
    if (! bookFolder().createDirectory().wasOk() || ! writeTextFileLf (file, characterFileText (libroAbierto.titulo, entries)))
    {
        writeFailed = true;
        return {};
    }
    return file;
}

} // namespace corvel
