// Chapter folders, the chapter export and the book's character list.

#include "book/SesionLibro.h"

#include "book/ChapterExportFiles.h"
#include "book/ChapterFolders.h"
#include "book/CharacterFile.h"
#include "book/CharacterRanking.h"
#include "book/SavedAnalysis.h"
#include "book/SyncMap.h"
#include "export/MidiExportFiles.h"
#include "export/TextFileWriter.h"
#include "language/Translation.h"

namespace corvel
{

juce::File SesionLibro::bookFolder() const
{
    return folderInside (getOutputFolder(), bookFolderName (libroAbierto.titulo, libro));
}

juce::File SesionLibro::bookChapterFolder (int32_t index) const
{
    // The untranslated label: a folder must keep its name whatever language
    // the interface speaks, or its saved analysis would be lost.
    return folderInside (bookFolder(), chapterLabel (libroAbierto, index, false));
}

juce::File SesionLibro::chapterFolder() const
{
    if (libroAbierto.capitulos.empty() || libroCapitulo < 0)
    {
        const auto name = capitulo.titulo.empty() ? nombre : juce::String::fromUTF8 (capitulo.titulo.c_str());
        return folderInside (getOutputFolder(), name);
    }
    return bookChapterFolder (libroCapitulo);
}

bool SesionLibro::exportChapter (bool withAudio, juce::String& message)
{
    if (! hayPlan)
    {
        message = tr ("Primero genera la música.");
        return false;
    }

    const auto folder = chapterFolder();
    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
    {
        message = tr ("No se puede crear la carpeta ") + folder.getFullPathName();
        return false;
    }

    const auto map = computeSyncMap (capitulo, analisis.escenas, plan);
    const auto failed = writeChapterTextFiles (folder, chapterTextFiles (buildPrompt(), writeAnalysisJson (analisis),
                                                                        writeSyncMapCsv (map), writeSyncMapJson (map)));
    bool ok = failed == juce::File();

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
