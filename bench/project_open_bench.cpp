// project_open_bench OUTDIR [MB ...]
//
// What opening a project costs, per megabyte of the document, for the kinds
// of document a user can make as large as the readers take: a chapter of
// ordinary prose, a chapter of accented text (every character an escape in
// XML), a chapter with one scene per paragraph (the analysis and the scenes
// as long as the text), and a long piece with its variations. Each is saved
// as a ".melvaneproj" file and as a host state, then read back into a fresh
// processor; the reading thread's processor time is printed with the
// document's size and the seconds per MB; the same document written in the
// older form (every text an escaped attribute) is read as a file too. Sizes
// are the chapters' text in MB (1 2 4 unless given). Last, documents the
// program did not write (tests/core/HostileDocuments.h): 120,000 long-text
// holders after 120,000 other children, an older document of a million
// distinct attribute names, and a chapter of 100 MB in Base64; "--foreign"
// measures only those.

#include "bench/BenchSupport.h"
#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "core/ProjectFile.h"
#include "core/StateLock.h"
#include "engine/MusicLimits.h"
#include "platform/ShellFolders.h"
#include "tests/core/HostileDocuments.h"
#include "tests/core/LongChapterText.h"

#include <juce_events/juce_events.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace
{
    double threadSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_nsec) * 1e-9;
    }

    /** About bytes of the long chapter's prose, a scene every perScene paragraphs. */
    std::string prose (size_t bytes, int perScene)
    {
        // The text grows about 7 bytes a word.
        auto text = chapter_text::longChapter (static_cast<int64_t> (bytes / 7), perScene);
        while (text.size() > bytes && text.size() > 64)
            text.resize (text.rfind ('\n', text.size() - 2) + 1);
        return text;
    }

    /** About bytes of accented words, 60 a paragraph. */
    std::string accented (size_t bytes)
    {
        static const char* words[] { "canción", "árbol", "pequeño", "ilusión", "día", "después", "también", "corazón",
                                     "¿qué?", "«sí»", "última", "éxtasis", "pingüino", "año", "múltiple" };
        std::string text = "# Capítulo acentuado\n\n";
        for (size_t i = 0; text.size() < bytes; ++i)
        {
            text += words[(i * 7) % (sizeof (words) / sizeof (words[0]))];
            text += (i + 1) % 60 == 0 ? ".\n\n" : " ";
        }
        return text;
    }

    std::vector<ScoreNote> notes (int32_t part, int64_t count)
    {
        std::vector<ScoreNote> list;
        list.reserve (static_cast<size_t> (count));
        for (int64_t i = 0; i < count; ++i)
        {
            ScoreNote n;
            n.pitch = static_cast<int> (36 + (i * 5) % 60);
            n.velocity = static_cast<int> (40 + i % 80);
            n.start = static_cast<int32_t> (i * 120 % 16000000);
            n.length = 110;
            n.part = part;
            list.push_back (n);
        }
        return list;
    }

    void measure (const char* kind, const juce::File& folder, const std::function<void (MelvaneProcessor&)>& make)
    {
        const auto file = folder.getChildFile (juce::String (kind) + ".melvaneproj");
        const auto olderForm = folder.getChildFile (juce::String (kind) + " older.melvaneproj");
        juce::MemoryBlock state;
        {
            MelvaneProcessor maker (MultiSampler::StartupBank::none);
            make (maker);
            if (! maker.saveProjectFile (file))
            {
                std::printf ("%-34s save refused: %s\n", kind, maker.projectSaveFailure.toRawUTF8());
                return;
            }
            maker.getStateInformation (state);
            // The same document as programs before this one wrote it: every
            // text an escaped attribute.
            if (auto xml = maker.createProjectXml().createXml())
            {
                makeXmlWritable (*xml);
                olderForm.replaceWithText (xml->toString(), false, false, "\r\n");
            }
        }

        const auto report = [kind] (const char* how, double bytes, double seconds, bool read, const std::string& why)
        {
            std::printf ("%-34s %-10s %8.2f MB  %8.3f s  %8.4f s/MB  %s\n", kind, how, bytes / 1048576.0, seconds,
                         seconds / (bytes / 1048576.0), read ? "read" : ("refused: " + why).c_str());
            std::fflush (stdout);
        };
        {
            MelvaneProcessor reader (MultiSampler::StartupBank::none);
            const double start = threadSeconds();
            const bool read = reader.loadProjectFile (file);
            report ("file", (double) file.getSize(), threadSeconds() - start, read, reader.projectReadFailure);
        }
        {
            MelvaneProcessor reader (MultiSampler::StartupBank::none);
            const double start = threadSeconds();
            reader.setStateInformation (state.getData(), (int) state.getSize());
            report ("host", (double) state.getSize(), threadSeconds() - start,
                    reader.projectReadFailure.empty(), reader.projectReadFailure);
        }
        if (olderForm.existsAsFile())
        {
            MelvaneProcessor reader (MultiSampler::StartupBank::none);
            const double start = threadSeconds();
            const bool read = reader.loadProjectFile (olderForm);
            report ("older file", (double) olderForm.getSize(), threadSeconds() - start, read, reader.projectReadFailure);
        }
        file.deleteFile();
        olderForm.deleteFile();
    }
}

namespace
{
    /** A document as it came, read as a file and as a host state. */
    void measureForeign (const char* kind, const std::string& text, const juce::File& folder)
    {
        const auto file = folder.getChildFile ("ajeno.melvaneproj");
        file.replaceWithData (text.data(), text.size());
        const auto block = hostile::hostState (text);
        for (const bool asHostState : { false, true })
        {
            MelvaneProcessor reader (MultiSampler::StartupBank::none);
            const double start = threadSeconds();
            bool read = false;
            if (asHostState)
            {
                reader.setStateInformation (block.getData(), (int) block.getSize());
                read = reader.projectReadFailure.empty();
            }
            else
                read = reader.loadProjectFile (file);
            const double seconds = threadSeconds() - start;
            const double mb = (double) text.size() / 1048576.0;
            std::printf ("%-34s %-10s %8.2f MB  %8.3f s  %8.4f s/MB  %s\n", kind, asHostState ? "host" : "file", mb, seconds,
                         seconds / mb, read ? "read" : ("refused: " + reader.projectReadFailure).c_str());
            std::fflush (stdout);
        }
        file.deleteFile();
    }
}

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: project_open_bench OUTDIR [MB ...]\n");
        return 2;
    }
    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File outDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    outDir.createDirectory();
    platform::setShellFolderOverride (platform::ShellFolder::documents, outDir);

    std::vector<double> sizes;
    bool foreignOnly = false;
    for (int i = 2; i < argc; ++i)
    {
        if (std::string (argv[i]) == "--foreign")
            foreignOnly = true;
        else
            sizes.push_back (std::atof (argv[i]));
    }
    if (sizes.empty())
        sizes = { 1.0, 2.0, 4.0 };

    std::printf ("%-34s %-10s %11s  %10s  %13s\n", "document", "read from", "size", "cpu", "per MB");
    const auto foreign = [&]
    {
        measureForeign ("120,000 holders after 120,000", hostile::manyLongTextHolders(), outDir);
        measureForeign ("1,000,000 distinct names (older)", hostile::distinctAttributeNames (1000000), outDir);
        measureForeign ("a 100 MB chapter holder", hostile::hugeChapterHolder(), outDir);
    };
    if (foreignOnly)
    {
        foreign();
        return 0;
    }
    for (const double mb : sizes)
    {
        const auto bytes = static_cast<size_t> (mb * 1048576.0);
        char name[64];

        std::snprintf (name, sizeof (name), "prose %.1f MB", mb);
        measure (name, outDir, [&] (MelvaneProcessor& p) { p.getBookSession()->setChapter (prose (bytes, 15), "Prosa"); });

        std::snprintf (name, sizeof (name), "accented %.1f MB", mb);
        measure (name, outDir, [&] (MelvaneProcessor& p) { p.getBookSession()->setChapter (accented (bytes), "Acentos"); });

        std::snprintf (name, sizeof (name), "scene a paragraph %.1f MB", mb);
        measure (name, outDir, [&] (MelvaneProcessor& p)
        {
            auto& session = *p.getBookSession();
            session.setChapter (prose (bytes, 1), "Escenas");
            session.setVia (5);
            session.analyseChapter (nullptr);
        });
    }

    // The longest piece: every generation at the notes one may hold, in 36
    // parts, the current one and six variations.
    measure ("piece 7 x 1,000,000 notes", outDir, [] (MelvaneProcessor& p)
    {
        const StateLock lock (p.stateLock);
        const int64_t perPart = maxGenerationNotes / numParts;
        for (int32_t part = 0; part < numParts; ++part)
            p.parts[static_cast<size_t> (part)] = notes (part, perPart);
        p.variationParts.assign (6, p.parts);
        p.variationLanes.assign (6, {});
        p.variationScores.assign (6, {});
        p.variationReports.assign (6, {});
        p.variationPieces.assign (6, p.takePiece());
    });
    foreign();
    return 0;
}
