// book_bench BOOK OUTDIR [--audio]
//
// Times the whole-book workflow a writer starts with one button: opens the
// book (EPUB, or any book file the session opens), then runs the whole-book
// run on the lexicon route (analysis without AI, chapter plan and score,
// the chapter folder with its MIDI file) chapter after chapter, exactly as
// the session's run steps it. With --audio every chapter's "musica.wav" is
// rendered too, when a sound bank is found. The output folder "Quillmere"
// goes into OUTDIR. Prints, per chapter and in total, the wall time of each
// step in milliseconds, then the peak resident memory.
//
// A 100,000-word novel to time: bench/make_novel_epub.sh /tmp/novela.epub

#include "bench/BenchSupport.h"
#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "platform/ShellFolders.h"

#include <juce_events/juce_events.h>

#include <thread>
#include <vector>

namespace
{
    /** What one chapter cost, per step of the run. */
    struct ChapterTimes
    {
        int64_t words = 0;
        double open = 0.0, analyse = 0.0, compose = 0.0, exportFiles = 0.0, render = 0.0;
        double total() const { return open + analyse + compose + exportFiles + render; }
    };

    void printRow (const char* label, const ChapterTimes& t)
    {
        std::printf ("%-8s %8lld %9.1f %9.1f %9.1f %9.1f %9.1f\n", label, (long long) t.words, t.analyse, t.compose,
                     t.exportFiles, t.render, t.total());
    }
}

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: book_bench BOOK OUTDIR [--audio]\n");
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bookFile (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File outDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    const bool withAudio = argc > 3 && juce::String (argv[3]) == "--audio";
    outDir.createDirectory();
    platform::setShellFolderOverride (platform::ShellFolder::documents, outDir);

    const auto start = std::chrono::steady_clock::now();
    MelvaneProcessor processor (withAudio ? MultiSampler::StartupBank::searchDefault : MultiSampler::StartupBank::none);
    if (withAudio)
    {
        processor.sampler.waitForStartupBank (60000);
        processor.prepareToPlay (44100.0, 512);
    }
    auto& session = *processor.getBookSession();
    const double setUp = bench::millisecondsSince (start);

    // Opening: the session's own operation, or the EPUB reader when this
    // build's session cannot open books yet.
    auto mark = std::chrono::steady_clock::now();
    juce::String error;
    if (! session.openBookFile (bookFile, error))
    {
        error.clear();
        if (! corvel::readEpub (bookFile, session.libroAbierto, error))
        {
            std::fprintf (stderr, "cannot open %s: %s\n", argv[1], error.toRawUTF8());
            return 1;
        }
        session.libro = bookFile;
    }
    const double openMs = bench::millisecondsSince (mark);

    session.setVia (5);
    const auto chapters = (int) session.libroAbierto.capitulos.size();
    if (! session.startBookRun (withAudio, false, error))
    {
        std::fprintf (stderr, "cannot start the run: %s\n", error.toRawUTF8());
        return 1;
    }

    std::vector<ChapterTimes> times ((size_t) chapters);
    juce::String last;
    const auto runStart = std::chrono::steady_clock::now();
    while (session.libroEnMarcha)
    {
        const int chapter = session.capituloActual;
        const int step = session.paso;
        mark = std::chrono::steady_clock::now();
        last = session.advanceBookRun();
        const double ms = bench::millisecondsSince (mark);
        if (chapter < 0 || chapter >= chapters)
            continue;
        auto& t = times[(size_t) chapter];
        switch (step)
        {
            case 0: t.analyse += ms; break;   // selecting the chapter and its analysis
            case 1: t.compose += ms; break;   // plan, score and installing it
            case 2: t.exportFiles += ms; break; // the four text files and the MIDI file
            case 3:
                // Waiting for the render: it runs on its own thread.
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
                t.render += bench::millisecondsSince (mark);
                break;
            default: t.open += ms; break;     // moving on to the next chapter
        }
    }
    const double runMs = bench::millisecondsSince (runStart);

    ChapterTimes total;
    std::printf ("book: %s, %d chapters; processor ready in %.1f ms, book opened in %.1f ms\n",
                 bookFile.getFileName().toRawUTF8(), chapters, setUp, openMs);
    std::printf ("%-8s %8s %9s %9s %9s %9s %9s\n", "chapter", "words", "analyse", "compose", "export", "audio", "total");
    for (int c = 0; c < chapters; ++c)
    {
        auto& t = times[(size_t) c];
        t.words = corvel::splitIntoParagraphs (session.libroAbierto.capitulos[(size_t) c].texto, {}).palabras;
        printRow (juce::String (c + 1).toRawUTF8(), t);
        total.words += t.words;
        total.open += t.open;
        total.analyse += t.analyse;
        total.compose += t.compose;
        total.exportFiles += t.exportFiles;
        total.render += t.render;
    }
    printRow ("total", total);
    std::printf ("run: %.1f ms; from opening the book to the last chapter's files: %.1f ms\n", runMs, openMs + runMs);
    std::printf ("peak resident memory: %ld KiB\n", bench::statusKb ("VmHWM"));
    std::printf ("%s\n", last.toRawUTF8());
    return session.fallos.isEmpty() ? 0 : 1;
}
