// bars_bench [--style N] [--texture T] [--seed N] [--section-bars B] [--stages] [BARS]...
//
// Times MelvaneProcessor::generate on pieces of growing length: the fixed
// eight-bar base melody over an applied structure of BARS bars (by default
// 128, 256, ..., 8192), in sections of B bars (8 by default) whose dynamic
// levels run 1, 2, 1, 0 and key offsets 0, 7, 0, 5. Style N as numbered on
// screen (5 "Cine Moderno" by default), texture 0 auto .. 3 tutti (0), the
// clock fixed at seed N (1234) so every run draws the same tempo. No sound
// bank is loaded; "orquesta.mid" goes to a temporary documents folder.
// Prints per length the wall time, the time per bar and its ratio to the
// first length's, the notes written and the peak resident memory of the run;
// with --stages, also each stage of the generation with the peak after it.

#include "bench/BenchSupport.h"
#include "core/MelvaneProcessor.h"
#include "engine/Styles.h"
#include "platform/MillisecondClock.h"
#include "platform/ShellFolders.h"
#include "platform/StageClock.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace
{
    /** With --stages: each stage's time and the peak resident size when it ended. */
    void printStage (const char* stage, double ms)
    {
        std::printf ("    %-16s %9.1f ms  peak %7.1f MiB\n", stage, ms, bench::statusKb ("VmHWM") / 1024.0);
    }

    int usage()
    {
        std::fprintf (stderr, "usage: bars_bench [--style 1..23] [--texture 0..3] [--seed N] [--section-bars B] [BARS]...\n");
        return 2;
    }
}

int main (int argc, char** argv)
{
    int style = 5, texture = 0, sectionBars = 8;
    int64_t seed = 1234;
    std::vector<int32_t> lengths;
    for (int i = 1; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp (argv[i], "--style") == 0 && hasValue)
            style = std::atoi (argv[++i]);
        else if (std::strcmp (argv[i], "--texture") == 0 && hasValue)
            texture = std::atoi (argv[++i]);
        else if (std::strcmp (argv[i], "--seed") == 0 && hasValue)
            seed = std::atoll (argv[++i]);
        else if (std::strcmp (argv[i], "--stages") == 0)
            platform::setStageSink (&printStage);
        else if (std::strcmp (argv[i], "--section-bars") == 0 && hasValue)
            sectionBars = std::atoi (argv[++i]);
        else if (argv[i][0] != '-' && std::atoi (argv[i]) > 0)
            lengths.push_back (std::atoi (argv[i]));
        else
            return usage();
    }
    if (style < 1 || style > numStyles || texture < 0 || texture > 3 || sectionBars < 1)
        return usage();
    if (lengths.empty())
        for (int32_t bars = 128; bars <= 8192; bars *= 2)
            lengths.push_back (bars);

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto documents = juce::File::createTempFile ("bars_bench");
    documents.createDirectory();
    platform::setShellFolderOverride (platform::ShellFolder::documents, documents);
    platform::setCurrentTimeSource ([seed] { return seed; });

    int failures = 0;
    double firstPerBar = 0.0;
    std::printf ("style %d texture %d seed %lld, sections of %d bars\n", style, texture, static_cast<long long> (seed),
                 sectionBars);
    std::printf ("   bars         ms   ms/bar  ratio      notes  peak MiB\n");
    for (const int32_t bars : lengths)
    {
        MelvaneProcessor processor (MultiSampler::StartupBank::none);
        processor.generationHook = nullptr;
        processor.baseMelody = bench::fixedMelody();
        processor.style = style - 1;
        processor.textureTarget = texture - 1;
        processor.structure = bench::appliedStructure (bars, sectionBars);
        processor.structureApplied = true;

        const bool peakReset = bench::resetPeakMemory();
        const auto start = std::chrono::steady_clock::now();
        const bool ok = processor.generate();
        const double ms = bench::millisecondsSince (start);
        const long peakKb = bench::statusKb ("VmHWM");

        int64_t notes = 0;
        for (const auto& part : processor.parts)
            notes += static_cast<int64_t> (part.size());
        const double perBar = ms / bars;
        if (firstPerBar == 0.0)
            firstPerBar = perBar;
        std::printf ("%7d %10.1f %8.3f %6.2f %10lld %9.1f%s%s\n", bars, ms, perBar, perBar / firstPerBar,
                     static_cast<long long> (notes), peakKb / 1024.0, peakReset ? "" : " (process peak)",
                     ok && processor.timeline.totalBars == bars ? "" : "  FAILED");
        if (! ok || processor.timeline.totalBars != bars)
            ++failures;
    }
    platform::setCurrentTimeSource (nullptr);
    documents.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
