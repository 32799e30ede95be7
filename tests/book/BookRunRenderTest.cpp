/*
 * Runs a whole-book render over two chapters against a fake host. In that host each WAV render
 * finishes on its second poll, and the first render fails. The test collects each status text from
 * advanceBookRun until libroEnMarcha falls. It checks three things: the failed chapter is reported
 * and the run moves on, the summary lists the failure, and the last render targets the second
 * chapter's folder. The documents folder is pointed at a fresh test folder for the run and reset
 * afterwards, so output stays out of the real documents folder.
 */
#include "book/SesionLibro.h"
#include "platform/ShellFolders.h"
#include "tests/TestEnvironment.h"
#include "tests/book/SessionTestHost.h"

#include <gtest/gtest.h>

namespace
{
    /** A host whose WAV renders take two polls and whose first render fails. */
    class RenderingHost : public testing_support::SessionTestHost
    {
    public:
        // Writes a small stub file as the MIDI and reports it as written.
        bool writeOrchestraMidi (juce::File& written, juce::String&) override
        {
            written = testing_support::isolatedRoot().getChildFile ("orquesta-prueba.mid");
            return written.replaceWithText ("MThd");
        }
        // Refuses a new start while a render is still running.
        bool startChapterRender (const juce::File& file, int32_t) override
        {
            if (running)
                return false;
            target = file;
            running = true;
            polls = 0;
            return true;
        }
        bool isAudioRenderRunning() override { return running; }
        // A progress of 0.375 shows in the status text as "37 %".
        double audioRenderProgress() override { return running ? 0.375 : 0.0; }
        // The first poll of each render returns false (still running) and the second finishes it.
        // The renders counter makes the first result a failure; from the second on, the target
        // gets a stub "RIFF" file.
        bool takeAudioRenderResult (juce::String& message, bool& written) override
        {
            if (! running || ++polls < 2)
                return false;
            running = false;
            written = ++renders > 1;
            if (written)
                target.replaceWithText ("RIFF");
            message = written ? "Audio exportado: " + target.getFullPathName() : "No se pudo escribir el WAV";
            return true;
        }

        juce::File target;
        bool running = false;
        int polls = 0, renders = 0;
    };
}

TEST (BookRunRender, AFailedRenderIsListedAndTheRunGoesOnToTheNextChapter)
{
    const auto documents = testing_support::freshFolder ("documentos-render");
    platform::setShellFolderOverride (platform::ShellFolder::documents, documents);
    {
        RenderingHost host;
        corvel::SesionLibro session (host);
        session.libroAbierto.titulo = "Tormentas";
        session.libroAbierto.capitulos = { { "La tormenta", testing_support::twoSceneChapter() },
                                           { "La calma", testing_support::twoSceneChapter() } };
        session.libro = documents.getChildFile ("tormentas.epub");

        juce::String error;
        ASSERT_TRUE (session.startBookRun (true, false, error)) << error;
        juce::StringArray texts;
        // The 30-text cap ends the loop even if the run never stops.
        while (session.libroEnMarcha && texts.size() < 30)
            texts.add (session.advanceBookRun());

        // Output goes under the overridden documents folder, in Quillmere/<book title>.
        const auto book = documents.getChildFile ("Quillmere").getChildFile ("Tormentas");
        const auto utf8 = [] (const char* t) { return juce::String::fromUTF8 (t); };
        juce::StringArray expected;
        for (int c = 1; c <= 2; ++c)
        {
            const auto prefix = utf8 ("Libro, capítulo ") + juce::String (c) + " de 2: ";
            expected.add (prefix + utf8 ("analizando…"));
            expected.add (prefix + utf8 ("música compuesta"));
            expected.add (prefix + "exportado");
            expected.add (prefix + "renderizando el audio, 37 %");
            // Chapter 1's failure message stands in place of "audio listo", and is followed by the
            // step to the next chapter.
            expected.add (prefix + (c == 1 ? "No se pudo escribir el WAV" : "audio listo"));
            if (c == 1)
                expected.add (utf8 ("Libro, capítulo 2 de 2: siguiente"));
        }
        expected.add (utf8 ("Libro terminado: 1 de 2 capítulos en ") + book.getFullPathName()
                      + utf8 (".\nNo se pudo: 1. La tormenta: No se pudo escribir el WAV"));
        EXPECT_EQ (texts.joinIntoString ("\n"), expected.joinIntoString ("\n"));
        // The last render started is chapter 2's, into its numbered folder "2. La calma".
        EXPECT_EQ (host.target, book.getChildFile ("2. La calma").getChildFile ("musica.wav"));
        EXPECT_EQ (host.undoLabels.size(), 2);
        EXPECT_EQ (host.undoLabels[0], utf8 ("música del capítulo"));
        EXPECT_EQ (host.stashes, 2);
    }
    // Clears the override so later tests see the real documents folder again.
    platform::setShellFolderOverride (platform::ShellFolder::documents, {});
}
