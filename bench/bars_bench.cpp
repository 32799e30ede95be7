// bars_bench [--style N | --all-styles] [--texture T] [--seed N] [--section-bars B] [--stages] [--reload] [BARS]...
//
// Times MelvaneProcessor::generate on pieces of growing length: the fixed
// eight-bar base melody over an applied structure of BARS bars (by default
// 128, 256, ..., 8192), in sections of B bars (8 by default) whose dynamic
// levels run 1, 2, 1, 0 and key offsets 0, 7, 0, 5. Style N as numbered on
// screen (5 "Cine Moderno" by default), texture 0 auto .. 3 tutti (0), the
// clock fixed at seed N (1234) so every run draws the same tempo. No sound
// bank is loaded; "orquesta.mid" goes to a temporary documents folder.
// Prints per length the wall time, the time per bar and its ratio to the
// first length's, the notes and controller events written, the size of the
// host state that holds the piece and the peak resident memory of the run;
// with --stages, also each stage of the generation with the peak after it.
// --all-styles runs every style in turn and ends with the largest counts, the
// figures the per-generation limits must hold. --reload reads each state
// back into a new processor and checks it holds the same notes and events.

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
        std::fprintf (stderr, "usage: bars_bench [--style 1..23 | --all-styles] [--texture 0..3] [--seed N] [--section-bars B] "
                              "[--stages] [--reload] [BARS]...\n");
        return 2;
    }
}

int main (int argc, char** argv)
{
    int style = 5, texture = 0, sectionBars = 8;
    bool allStyles = false, reload = false;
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
        else if (std::strcmp (argv[i], "--all-styles") == 0)
            allStyles = true;
        else if (std::strcmp (argv[i], "--reload") == 0)
            reload = true;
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
    int64_t mostNotes = 0, mostEvents = 0, largestState = 0;
    int mostNotesStyle = 0, mostEventsStyle = 0;
    const int firstStyle = allStyles ? 1 : style, lastStyle = allStyles ? numStyles : style;
    for (int s = firstStyle; s <= lastStyle; ++s)
    {
        double firstPerBar = 0.0;
        std::printf ("style %d texture %d seed %lld, sections of %d bars\n", s, texture, static_cast<long long> (seed),
                     sectionBars);
        std::printf ("   bars         ms   ms/bar  ratio      notes     events  state MiB  peak MiB\n");
        for (const int32_t bars : lengths)
        {
            MelvaneProcessor processor (MultiSampler::StartupBank::none);
            processor.generationHook = nullptr;
            processor.baseMelody = bench::fixedMelody();
            processor.style = s - 1;
            processor.textureTarget = texture - 1;
            processor.structure = bench::appliedStructure (bars, sectionBars);
            processor.structureApplied = true;

            const bool peakReset = bench::resetPeakMemory();
            const auto start = std::chrono::steady_clock::now();
            const bool ok = processor.generate();
            const double ms = bench::millisecondsSince (start);
            const long peakKb = bench::statusKb ("VmHWM");

            int64_t notes = 0, events = 0;
            for (const auto& part : processor.parts)
                notes += static_cast<int64_t> (part.size());
            for (const auto& lane : processor.controllerLanes)
                events += static_cast<int64_t> (lane.size());
            juce::MemoryBlock state;
            processor.getStateInformation (state);

            bool reloaded = true;
            if (reload && ok)
            {
                MelvaneProcessor second (MultiSampler::StartupBank::none);
                second.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
                int64_t notesBack = 0, eventsBack = 0;
                for (const auto& part : second.parts)
                    notesBack += static_cast<int64_t> (part.size());
                for (const auto& lane : second.controllerLanes)
                    eventsBack += static_cast<int64_t> (lane.size());
                reloaded = notesBack == notes && eventsBack == events;
            }

            const double perBar = ms / bars;
            if (firstPerBar == 0.0)
                firstPerBar = perBar;
            const bool passed = ok && processor.timeline.totalBars == bars && reloaded;
            std::printf ("%7d %10.1f %8.3f %6.2f %10lld %10lld %10.1f %9.1f%s%s%s%s\n", bars, ms, perBar, perBar / firstPerBar,
                         static_cast<long long> (notes), static_cast<long long> (events), state.getSize() / 1048576.0,
                         peakKb / 1024.0, peakReset ? "" : " (process peak)", passed ? "" : "  FAILED",
                         reloaded ? "" : " (not read back)",
                         ok ? "" : (" " + processor.generationFailure).c_str());
            std::fflush (stdout);
            if (! passed)
                ++failures;
            if (notes > mostNotes)
                mostNotes = notes, mostNotesStyle = s;
            if (events > mostEvents)
                mostEvents = events, mostEventsStyle = s;
            largestState = std::max (largestState, static_cast<int64_t> (state.getSize()));
        }
    }
    if (allStyles)
        std::printf ("most notes %lld (style %d), most controller events %lld (style %d), largest state %.1f MiB\n",
                     static_cast<long long> (mostNotes), mostNotesStyle, static_cast<long long> (mostEvents), mostEventsStyle,
                     largestState / 1048576.0);
    platform::setCurrentTimeSource (nullptr);
    documents.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
