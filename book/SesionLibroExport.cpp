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
#include "platform/FileAside.h"
#include "platform/FileKind.h"

#include <unordered_set>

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
        // A plain file only: reading a FIFO would wait for a writer.
        if (platform::fileKind (marker) != platform::FileKind::regularFile || marker.getSize() > maxMarkerBytes)
            return {};
        return marker.loadFileAsString().trim().toStdString();
    }

    /** Records in the folder which text it holds; a failure says where and why. */
    juce::Result markFolder (const juce::File& folder, const std::string& digest)
    {
        if (folderMarker (folder) == digest)
            return juce::Result::ok();
        const auto marker = folder.getChildFile (folderMarkerName);
        if (const auto written = writeTextFileLfChecked (marker, digest + "\n"); written.failed())
            return juce::Result::fail (describeWriteFailure (marker, written));
        return juce::Result::ok();
    }

    /** A book is told from another of the same title by its author; the
        file's name counts only for a book without a title, whose folder is
        named after its file anyway. Renaming or moving a titled book's file
        keeps its folder. */
    std::string bookDigest (const Libro& book, const juce::File& file)
    {
        if (book.titulo.trim().isEmpty())
            return textDigest ((book.titulo + "\n" + book.autor + "\n" + file.getFileName()).toStdString());
        return textDigest ((book.titulo + "\n" + book.autor).toStdString());
    }

    /** The fingerprint book folders were marked with before: it named the
        file too. Such a folder is still this book's while the file keeps
        its name; the next export marks it anew. */
    std::string earlierBookDigest (const Libro& book, const juce::File& file)
    {
        return textDigest ((book.titulo + "\n" + book.autor + "\n" + file.getFileName()).toStdString());
    }

    /** A prompt.txt (the prompt holds every paragraph) is read up to this size. */
    constexpr juce::int64 maxPromptBytes = juce::int64 { 64 } << 20;

    /** The start of a paragraph by which it is found in a prompt.txt: long
        prompts cut paragraphs at 300 or 600 bytes, never before. */
    std::string paragraphKey (const std::string& paragraph)
    {
        return paragraph.substr (0, 200);
    }

    /** True when the files of a folder were made for this text or an
        earlier version of it: its prompt.txt holds most of the text's
        paragraphs (a revision changes a few), or, without a prompt, its
        analisis.json fits the text exactly. A folder without files (empty
        folders aside) holds nothing to lose. */
    bool folderHoldsText (const juce::File& folder, const std::string& text)
    {
        const auto chapter = splitIntoParagraphs (text, {});
        const auto prompt = folder.getChildFile ("prompt.txt");
        if (platform::fileKind (prompt) == platform::FileKind::regularFile)
        {
            if (prompt.getSize() > maxPromptBytes || chapter.parrafos.empty())
                return false;
            // Every "[n] paragraph" line of the prompt, by its start.
            std::unordered_set<std::string> keys;
            const auto promptText = prompt.loadFileAsString().toStdString();
            for (size_t line = 0; line < promptText.size();)
            {
                auto end = promptText.find ('\n', line);
                if (end == std::string::npos)
                    end = promptText.size();
                if (promptText[line] == '[')
                    if (const auto close = promptText.find ("] ", line); close != std::string::npos && close < end)
                        keys.insert (paragraphKey (promptText.substr (close + 2, end - close - 2)));
                line = end + 1;
            }
            size_t found = 0;
            for (const auto& paragraph : chapter.parrafos)
                found += keys.count (paragraphKey (paragraph.texto));
            return found * 2 > chapter.parrafos.size();
        }
        if (folder.getChildFile ("analisis.json").exists())
            return fittingSavedAnalysis (folder.getChildFile ("analisis.json"), (int32_t) chapter.parrafos.size()).has_value();
        return folder.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true).isEmpty();
    }
}

std::string SesionLibro::chapterDigest (const std::string& text)
{
    return textDigest (text);
}

juce::File SesionLibro::firstFolderFor (const juce::File& parent, const juce::String& name,
                                        const std::function<bool (const juce::File&, const std::string&)>& isOurs)
{
    for (int32_t n = 1; n <= 999; ++n)
    {
        const juce::String suffix = n == 1 ? juce::String() : " (" + juce::String (n) + ")";
        const auto candidate = folderInside (parent, legalFolderName (name, suffix.getNumBytesAsUTF8()) + suffix);
        if (! candidate.isDirectory() || isOurs (candidate, folderMarker (candidate)))
            return candidate;
    }
    return folderInside (parent, name);
}

juce::File SesionLibro::folderForText (const juce::File& parent, const juce::String& name, const std::string& text)
{
    // A folder holds one text: one whose marker names another text, or
    // whose files (made before folders were marked) are another text's, is
    // left alone, and this text takes the next free "name (n)". The folder
    // of the plain name is the place of this chapter (in a book folder, its
    // index and label): a revised version of its text keeps it.
    const auto digest = chapterDigest (text);
    const auto plainName = folderInside (parent, legalFolderName (name)).getFileName();
    return firstFolderFor (parent, name, [&] (const juce::File& folder, const std::string& held)
    {
        if (held == digest)
            return true;
        if (! held.empty() && folder.getFileName() != plainName)
            return false;
        return folderHoldsText (folder, text);
    });
}

juce::File SesionLibro::bookFolder() const
{
    // A book folder without a marker (made before folders were marked) is
    // taken: the chapter folders inside it keep their own texts apart.
    const auto digest = bookDigest (libroAbierto, libro);
    const auto earlier = earlierBookDigest (libroAbierto, libro);
    return firstFolderFor (getOutputFolder(), bookFolderName (libroAbierto.titulo, libro),
                           [&] (const juce::File&, const std::string& held)
                           { return held.empty() || held == digest || held == earlier; });
}

juce::File SesionLibro::bookChapterFolder (int32_t index) const
{
    // The untranslated label: a folder must keep its name whatever language
    // the interface speaks, or its saved analysis would be lost.
    const auto& text = libroAbierto.capitulos[static_cast<size_t> (index)].texto;
    return folderForText (bookFolder(), chapterLabel (libroAbierto, index, false), text);
}

juce::String SesionLibro::chapterFolderName() const
{
    if (libroAbierto.capitulos.empty() || libroCapitulo < 0
        || libroCapitulo >= static_cast<int32_t> (libroAbierto.capitulos.size()))
        return capitulo.titulo.empty() ? nombre : juce::String::fromUTF8 (capitulo.titulo.c_str());
    return chapterLabel (libroAbierto, libroCapitulo, false);
}

juce::File SesionLibro::chapterFolder() const
{
    const bool inBook = ! libroAbierto.capitulos.empty() && libroCapitulo >= 0
                     && libroCapitulo < static_cast<int32_t> (libroAbierto.capitulos.size());
    return folderForText (inBook ? bookFolder() : getOutputFolder(), chapterFolderName(), texto);
}

bool SesionLibro::exportChapter (bool withAudio, juce::String& message)
{
    analisisApartado = juce::File();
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
    if (! keepUnreadSavedAnalysis (folder.getChildFile ("analisis.json"), message))
        return false;
    if (inBook)
        markFolder (folder.getParentDirectory(), bookDigest (libroAbierto, libro));
    if (const auto marked = markFolder (folder, chapterDigest (texto)); marked.failed())
    {
        message = tr ("No se ha podido escribir el archivo ") + marked.getErrorMessage();
        return false;
    }

    const auto map = computeSyncMap (capitulo, analisis.escenas, plan);
    juce::String failureReason;
    const auto failed = writeChapterTextFiles (folder, chapterTextFiles (buildPrompt(), writeAnalysisJson (analisis),
                                                                        writeSyncMapCsv (map), writeSyncMapJson (map)),
                                               &failureReason);
    bool ok = failed == juce::File();
    if (ok)
        analisisEnCarpeta = textDigest (writeAnalysisJson (analisis));

    message = chapterTextFileList();
    if (! ok)
        message << tr (" (no se pudo escribir ") << describeWriteFailure (failed, juce::Result::fail (failureReason)) << ")";

    juce::File midi;
    juce::String midiRefused;
    if (procesador.writeOrchestraMidi (midi, midiRefused) && midi.existsAsFile())
    {
        const auto target = folder.getChildFile ("musica.mid");
        if (const auto copied = copyFileAtomicallyChecked (midi, target); copied.wasOk())
            message << ", musica.mid";
        else
        {
            ok = false;
            message << tr (" (no se pudo escribir ") << describeWriteFailure (target, copied) << ")";
        }
    }
    else
    {
        ok = false;
        if (midiRefused.isNotEmpty())
            message << tr (" (no se pudo escribir ") << midiRefused << ")";
        else
            message << tr (" (el MIDI ha fallado)"); // nothing to write: no notes, or a grid no MIDI file holds
    }

    // Without a sound bank the render would be silence: no WAV is written,
    // and the user is told why, as the listen view tells it.
    const auto silentReason = withAudio ? procesador.silentRenderReason() : juce::String();

    // A "musica.wav" of earlier music must not stay beside this music.
    if ((! withAudio || silentReason.isNotEmpty()) && ! procesador.isAudioRenderRunning())
        folder.getChildFile ("musica.wav").deleteFile();

    if (silentReason.isNotEmpty())
    {
        ok = false;
        message << tr (" (sin musica.wav: ") << silentReason << ")";
    }
    else if (withAudio)
    {
        if (procesador.startChapterRender (folder.getChildFile ("musica.wav"), 4))
            message << ", musica.wav (renderizando)";
        else
        {
            ok = false;
            message << tr (" (el WAV no ha podido empezar: hay otro render en curso?)");
        }
    }

    // The folder of the chapter's own name holds another text: the user
    // learns where this one went.
    if (const auto plain = folderInside (folder.getParentDirectory(), chapterFolderName()); plain != folder)
        message << tr (". La carpeta ") << plain.getFileName() << tr (" guarda otro texto: este va en ")
                << folder.getFileName() << ".";
    return ok;
}

bool SesionLibro::keepUnreadSavedAnalysis (const juce::File& saved, juce::String& message)
{
    const auto fit = readSavedAnalysis (saved, static_cast<int32_t> (capitulo.parrafos.size())).fit;
    if (fit != SavedAnalysisFit::unreadable && fit != SavedAnalysisFit::unfitting)
        return true;

    // Somebody's analysis (a paid one, perhaps edited by hand) that this
    // chapter does not take: its bytes go aside before the new file is
    // written, and where no copy can be made the export writes nothing.
    juce::File kept;
    if (const auto copied = platform::copyFileAside (saved, kept); copied.failed())
    {
        message = tr ("No se ha exportado nada: el análisis guardado no se puede guardar aparte (") + copied.getErrorMessage()
                + tr (") y no se escribe encima.");
        return false;
    }
    analisisApartado = kept;
    if (! libroEnMarcha)
        aviso << (aviso.isEmpty() ? "" : "\n") << tr ("El análisis guardado que había se ha guardado aparte, tal cual, en ")
              << kept.getFullPathName() << ".";
    return true;
}

juce::File SesionLibro::writeCharacterFile()
{
    juce::String failure;
    return writeCharacterFileChecked (failure);
}

juce::File SesionLibro::writeCharacterFileChecked (juce::String& failure)
{
    failure.clear();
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
    auto written = bookFolder().createDirectory();
    if (written.wasOk())
        written = writeTextFileLfChecked (file, characterFileText (libroAbierto.titulo, entries).toStdString());
    if (written.failed())
    {
        failure = describeWriteFailure (file, written);
        return {};
    }
    return file;
}

} // namespace corvel
