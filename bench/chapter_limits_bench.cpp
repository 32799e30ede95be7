// chapter_limits_bench WORDS OUTDIR [PARAGRAPHS_PER_SCENE [VARIATIONS]]
//
// What one loose chapter of WORDS words costs from the text to a reloaded
// project, the way a writer gets there: the session opens the text file,
// analyses it without AI and generates its music; the project is saved as a
// ".melvaneproj" file and read back into a fresh processor. Prints the
// music's size (sections, bars, notes, controller events), the compose time,
// the project file's size, the save and reload times and the peak resident
// memory. Run once per size: the peak is the process's. A scene break
// follows every PARAGRAPHS_PER_SCENE paragraphs (15 unless given), which
// sets how many scenes (sections) the analysis finds. With VARIATIONS
// (2..6), that many variations of the chapter are made before saving, so
// the project holds as many whole chapters as it can keep.

#include "bench/BenchSupport.h"
#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "platform/ShellFolders.h"
#include "tests/core/LongChapterText.h"

#include <juce_events/juce_events.h>

#include <string>

int main (int argc, char** argv)
{
    if (argc < 3)
    {
        std::fprintf (stderr, "usage: chapter_limits_bench WORDS OUTDIR [PARAGRAPHS_PER_SCENE [VARIATIONS]]\n");
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto words = std::stoll (argv[1]);
    const juce::File outDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    outDir.createDirectory();
    platform::setShellFolderOverride (platform::ShellFolder::documents, outDir);

    const auto textFile = outDir.getChildFile ("capitulo_" + juce::String (words) + ".txt");
    const int perScene = argc > 3 ? std::max (1, std::atoi (argv[3])) : 15;
    textFile.replaceWithText (juce::String::fromUTF8 (chapter_text::longChapter (words, perScene).c_str()));

    const juce::File project = outDir.getChildFile ("capitulo_" + juce::String (words) + ".melvaneproj");
    double openMs = 0.0, analyseMs = 0.0, composeMs = 0.0, saveMs = 0.0;
    int64_t notes = 0, events = 0, bars = 0;
    size_t sections = 0;
    double readingSeconds = 0.0;
    {
        MelvaneProcessor processor (MultiSampler::StartupBank::none);
        auto& session = *processor.getBookSession();
        juce::String error;
        auto opening = std::chrono::steady_clock::now();
        const bool opened = session.openBookFile (textFile, error);
        openMs = bench::millisecondsSince (opening);
        if (! opened)
        {
            std::fprintf (stderr, "cannot open: %s\n", error.toRawUTF8());
            return 1;
        }
        readingSeconds = session.capitulo.segundos;
        session.setVia (5);
        opening = std::chrono::steady_clock::now();
        session.analyseChapter (nullptr);
        analyseMs = bench::millisecondsSince (opening);
        std::printf ("words %lld (%lld bytes): opened in %.1f ms, analysed without AI in %.1f ms\n", (long long) words,
                     (long long) textFile.getSize(), openMs, analyseMs);

        auto mark = std::chrono::steady_clock::now();
        std::string failure;
        const bool composed = session.generateChapterMusic (failure);
        composeMs = bench::millisecondsSince (mark);
        if (! composed)
        {
            std::printf ("words %lld, reading %.0f s, %zu scenes: refused in %.1f ms: %s\n", (long long) words, readingSeconds,
                         session.analisis.escenas.size(), composeMs, failure.c_str());
            std::printf ("peak resident memory: %ld KiB\n", bench::statusKb ("VmHWM"));
            return 0;
        }
        if (argc > 4)
        {
            mark = std::chrono::steady_clock::now();
            const bool varied = processor.generateVariations (std::atoi (argv[4]));
            std::printf ("%s variations in %.1f ms\n", varied ? argv[4] : "no", bench::millisecondsSince (mark));
        }
        sections = session.plan.form.sections.size();
        for (const auto& s : session.plan.form.sections)
            bars += s.bars;
        for (const auto& part : processor.parts)
            notes += (int64_t) part.size();
        for (int32_t v = 0; v < processor.getNumVariations(); ++v)
            for (const auto& part : processor.getVariation (v).parts)
                notes += (int64_t) part.size();
        for (const auto& lane : processor.controllerLanes)
            events += (int64_t) lane.size();

        mark = std::chrono::steady_clock::now();
        if (! processor.saveProjectFile (project))
        {
            std::fprintf (stderr, "cannot save the project\n");
            return 1;
        }
        saveMs = bench::millisecondsSince (mark);
    }

    MelvaneProcessor reloaded (MultiSampler::StartupBank::none);
    const auto mark = std::chrono::steady_clock::now();
    const bool read = reloaded.loadProjectFile (project);
    const double reloadMs = bench::millisecondsSince (mark);
    int64_t reloadedNotes = 0;
    for (const auto& part : reloaded.parts)
        reloadedNotes += (int64_t) part.size();

    std::printf ("words %lld, reading %.0f s: %zu sections, %lld bars, %lld notes, %lld controller events\n",
                 (long long) words, readingSeconds, sections, (long long) bars, (long long) notes, (long long) events);
    std::printf ("compose %.1f ms, save %.1f ms, project file %lld bytes, reload %.1f ms (%s, %lld notes, music %s)\n",
                 composeMs, saveMs, (long long) project.getSize(), reloadMs, read ? "read" : reloaded.projectReadFailure.c_str(),
                 (long long) reloadedNotes, reloaded.getBookSession()->musicaDelCapitulo() ? "the chapter's" : "not the chapter's");
    std::printf ("peak resident memory: %ld KiB\n", bench::statusKb ("VmHWM"));
    return read ? 0 : 1;
}
