// generate_bench [--style N]... [--texture T]... [--seed N] [--melody FILE.mid] [--keep DIR]
//
// Runs MelvaneProcessor::generate on a base melody for each of the 23 styles
// (N = 1..23, as the styles are numbered on screen) and 4 textures (T = 0
// auto, 1 air, 2 balanced, 3 tutti, or those names), or for those named.
// The base melody is a fixed eight-bar phrase, or the melody of a MIDI file
// imported as the user imports one (without learning from it). Each run's
// clock is fixed, so its seed (and so its piece) is the same on every
// machine: the given seed, else 1000 + 10 x N + T. No sound bank is loaded;
// "orquesta.mid" goes into a temporary documents folder, and with --keep a
// copy of each goes to DIR as style-NN-texture-T.mid. Prints each run's wall
// time in ms and its note count, then the median time.

#include "bench/BenchSupport.h"
#include "core/MelvaneProcessor.h"
#include "engine/Styles.h"
#include "platform/MillisecondClock.h"
#include "platform/ShellFolders.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
    const char* const textureNames[] = { "auto", "air", "balanced", "tutti" };

    int textureIndex (const char* text)
    {
        for (int t = 0; t < 4; ++t)
            if (std::strcmp (text, textureNames[t]) == 0)
                return t;
        const int t = std::atoi (text);
        return (t >= 0 && t < 4 && std::strlen (text) == 1 && text[0] >= '0' && text[0] <= '3') ? t : -1;
    }

    int usage()
    {
        std::fprintf (stderr, "usage: generate_bench [--style 1..23]... [--texture auto|air|balanced|tutti|0..3]... "
                              "[--seed N] [--melody FILE.mid] [--keep DIR]\n");
        return 2;
    }
}

int main (int argc, char** argv)
{
    std::vector<int> styles, textures;
    juce::File keep, melodyFile;
    bool fixedSeed = false;
    int64_t seedGiven = 0;
    for (int i = 1; i < argc; ++i)
    {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp (argv[i], "--style") == 0 && hasValue)
        {
            const int style = std::atoi (argv[++i]);
            if (style < 1 || style > numStyles)
                return usage();
            styles.push_back (style);
        }
        else if (std::strcmp (argv[i], "--texture") == 0 && hasValue)
        {
            const int texture = textureIndex (argv[++i]);
            if (texture < 0)
                return usage();
            textures.push_back (texture);
        }
        else if (std::strcmp (argv[i], "--seed") == 0 && hasValue)
        {
            char* end = nullptr;
            seedGiven = std::strtoll (argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0')
                return usage();
            fixedSeed = true;
        }
        else if (std::strcmp (argv[i], "--melody") == 0 && hasValue)
        {
            melodyFile = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        }
        else if (std::strcmp (argv[i], "--keep") == 0 && hasValue)
        {
            keep = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
            if (! keep.createDirectory())
            {
                std::fprintf (stderr, "cannot create %s\n", keep.getFullPathName().toRawUTF8());
                return 1;
            }
        }
        else
        {
            return usage();
        }
    }
    if (styles.empty())
        for (int s = 1; s <= numStyles; ++s)
            styles.push_back (s);
    if (textures.empty())
        textures = { 0, 1, 2, 3 };

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto documents = juce::File::createTempFile ("generate_bench");
    documents.createDirectory();
    platform::setShellFolderOverride (platform::ShellFolder::documents, documents);

    std::vector<double> times;
    int failures = 0;
    {
        MelvaneProcessor processor (MultiSampler::StartupBank::none);
        processor.generationHook = nullptr;
        processor.baseMelody = bench::fixedMelody();
        if (melodyFile != juce::File())
        {
            processor.learn = false; // timing a piece must not change the learned statistics
            if (! processor.importMidiFile (melodyFile))
            {
                std::fprintf (stderr, "cannot import %s as a melody\n", melodyFile.getFullPathName().toRawUTF8());
                documents.deleteRecursively();
                return 1;
            }
        }

        std::printf ("style texture      ms    notes  bars\n");
        for (const int style : styles)
            for (const int texture : textures)
            {
                processor.style = style - 1;
                processor.textureTarget = texture - 1;
                const int64_t seed = fixedSeed ? seedGiven : 1000 + 10 * style + texture;
                platform::setCurrentTimeSource ([seed] { return seed; });

                const auto start = std::chrono::steady_clock::now();
                const bool ok = processor.generate();
                const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();

                int64_t notes = 0;
                for (const auto& part : processor.parts)
                    notes += static_cast<int64_t> (part.size());
                std::printf ("%5d %-9s %7.2f %8lld  %4d%s\n", style, textureNames[texture], ms, static_cast<long long> (notes),
                             processor.timeline.totalBars, ok ? "" : "  FAILED");
                if (! ok)
                {
                    ++failures;
                    continue;
                }
                times.push_back (ms);

                if (keep != juce::File())
                {
                    const auto name = juce::String::formatted ("style-%02d-texture-%d.mid", style, texture);
                    if (! processor.lastOrchestraMidiPath.copyFileTo (keep.getChildFile (name)))
                        ++failures;
                }
            }
        platform::setCurrentTimeSource (nullptr);
    }
    documents.deleteRecursively();

    if (! times.empty())
    {
        std::sort (times.begin(), times.end());
        const size_t mid = times.size() / 2;
        const double median = times.size() % 2 == 1 ? times[mid] : (times[mid - 1] + times[mid]) / 2.0;
        std::printf ("runs %zu  median %.2f ms  fastest %.2f ms  slowest %.2f ms\n", times.size(), median, times.front(),
                     times.back());
    }
    return failures == 0 ? 0 : 1;
}
