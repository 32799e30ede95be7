// click_bench [--runs N] [--bank FILE] [--only default|512|1536|variations|undo]...
//
// The real editor and processor, a sound bank loaded (FluidR3_GM by default),
// the window at 680 x 800 on the listen-and-edit tab. Times a click
// on "Generar" from the button's click message to the finished repaint of the
// window, for the default piece (the fixed eight-bar melody, style 5, its own
// form) and for applied structures of 512 and 1,536 bars, and a click on
// "Crear variaciones" at 1,536 bars. The repaint is the whole window painted
// into an image, as the new piece changes most of it. Each click is broken into its stages
// (generation, report, project size, MIDI file, undo snapshot, A/B copy, put
// in place, preset loading, view refresh, repaint; "other" is the rest) and
// the longest time the message thread spent in one message. Prints the
// median of N runs (default 5; 3 at 1,536 bars) per stage, in ms, after one
// run that warms the caches. The clock is fixed per click (a new piece on each
// click, the same pieces on every run of the bench).
//
// "undo" pushes 20 generations of a 1,536-bar piece and prints the steps the
// history keeps, their memory and the time per step and per undo.
//
// It needs a display for the fonts (xvfb-run -a -s "-screen 0 1280x1024x24").

#include "bench/BenchSupport.h"
#include "core/MelvaneProcessor.h"
#include "core/StateLock.h"
#include "editor/MelvaneEditor.h"
#include "editor/OrchestrateView.h"
#include "language/Translation.h"
#include "platform/MillisecondClock.h"
#include "platform/ShellFolders.h"
#include "platform/StageClock.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    using Clock = std::chrono::steady_clock;

    std::map<std::string, double> stageTotals;
    std::mutex stageLock; // the engine's stages may run on a worker thread

    void addStage (const char* stage, double ms)
    {
        const std::lock_guard<std::mutex> lock (stageLock);
        stageTotals[stage] += ms;
    }

    const char* const stageOrder[] = { "generation", "report", "project size", "MIDI file", "undo snapshot", "A/B copy",
                                       "put in place", "preset loading", "view refresh", "repaint" };

    double median (std::vector<double> v)
    {
        if (v.empty())
            return 0.0;
        std::sort (v.begin(), v.end());
        const size_t mid = v.size() / 2;
        return v.size() % 2 == 1 ? v[mid] : (v[mid - 1] + v[mid]) / 2.0;
    }

    struct Run
    {
        double total = 0.0, longestMessage = 0.0;
        std::map<std::string, double> stages;
    };

    /** Runs the posted messages until done() holds, timing each one. */
    void dispatchUntil (const std::function<bool()>& done, Run& run, double timeoutMs)
    {
        const auto start = Clock::now();
        while (! done() && bench::millisecondsSince (start) < timeoutMs)
        {
            const auto before = Clock::now();
            const bool dispatched = juce::dispatchNextMessageOnSystemQueue (true);
            const double ms = bench::millisecondsSince (before);
            run.longestMessage = std::max (run.longestMessage, ms);
            if (! dispatched)
                juce::Thread::sleep (1);
        }
    }

    void drainMessages()
    {
        for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
    }

    /** One click on button, until finished() holds, then the window's repaint. */
    Run clickAndWait (MelvaneEditor& editor, juce::Button& button, const std::function<bool()>& finished)
    {
        Run run;
        drainMessages();
        stageTotals.clear();
        platform::setStageSink (&addStage);
        const auto start = Clock::now();
        button.triggerClick(); // posts the click as the framework does for a mouse-up
        dispatchUntil (finished, run, 120000.0);
        drainMessages();
        {
            const auto paintStart = Clock::now();
            // The whole window, as a newly shown piece repaints most of it.
            juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
            juce::Graphics g (image);
            editor.paintEntireComponent (g, true);
            const double ms = bench::millisecondsSince (paintStart);
            stageTotals["repaint"] += ms;
            run.longestMessage = std::max (run.longestMessage, ms);
        }
        run.total = bench::millisecondsSince (start);
        platform::setStageSink (nullptr);
        const std::lock_guard<std::mutex> lock (stageLock);
        run.stages = stageTotals;
        return run;
    }

    void printRuns (const char* title, const std::vector<Run>& runs, double target)
    {
        std::printf ("\n%s (%zu runs, median ms)\n", title, runs.size());
        double accounted = 0.0;
        for (const char* stage : stageOrder)
        {
            std::vector<double> v;
            for (const auto& r : runs)
                v.push_back (r.stages.count (stage) != 0 ? r.stages.at (stage) : 0.0);
            const double m = median (v);
            accounted += m;
            std::printf ("  %-16s %9.2f\n", stage, m);
        }
        std::vector<double> totals, longest, other;
        for (const auto& r : runs)
        {
            totals.push_back (r.total);
            longest.push_back (r.longestMessage);
            double sum = 0.0;
            for (const auto& [name, ms] : r.stages)
                sum += ms;
            other.push_back (r.total - sum);
        }
        std::printf ("  %-16s %9.2f\n", "other", median (other));
        const double total = median (totals);
        std::printf ("  %-16s %9.2f   (fastest %.2f, slowest %.2f)%s\n", "click to shown", total,
                     *std::min_element (totals.begin(), totals.end()), *std::max_element (totals.begin(), totals.end()),
                     target > 0.0 ? (total < target ? "   target ok" : "   target OVER") : "");
        std::printf ("  %-16s %9.2f   (slowest run %.2f)\n", "longest message", median (longest),
                     *std::max_element (longest.begin(), longest.end()));
        std::printf ("  peak resident %.1f MiB\n", bench::statusKb ("VmHWM") / 1024.0);
        std::fflush (stdout);
    }

    bool wanted (const std::vector<std::string>& only, const char* name)
    {
        return only.empty() || std::find (only.begin(), only.end(), name) != only.end();
    }
}

int main (int argc, char** argv)
{
    int runs = 5;
    juce::File bank ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    std::vector<std::string> only;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--bank") == 0 && i + 1 < argc) bank = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (std::strcmp (argv[i], "--only") == 0 && i + 1 < argc) only.push_back (argv[++i]);
        else
        {
            std::fprintf (stderr, "usage: click_bench [--runs N] [--bank FILE] [--only default|512|1536|variations|undo]...\n");
            return 2;
        }
    }

    juce::ScopedJuceInitialiser_GUI gui;
    const auto documents = juce::File::createTempFile ("click_bench");
    documents.createDirectory();
    platform::setShellFolderOverride (platform::ShellFolder::documents, documents);
    MelvaneProcessor::setEditorFactory (&MelvaneEditor::create);

    int failures = 0;
    {
        MelvaneProcessor p (MultiSampler::StartupBank::none);
        p.generationHook = nullptr;
        const auto bankStart = Clock::now();
        if (! p.loadSoundBank (bank))
        {
            std::fprintf (stderr, "cannot load the bank %s\n", bank.getFullPathName().toRawUTF8());
            return 1;
        }
        std::printf ("bank %s loaded in %.0f ms\n", bank.getFileName().toRawUTF8(), bench::millisecondsSince (bankStart));
        p.baseMelody = bench::fixedMelody();
        p.learn = false;
        p.style = 4;

        std::unique_ptr<MelvaneEditor> editor (dynamic_cast<MelvaneEditor*> (p.createEditor()));
        editor->setSize (680, 800);
        editor->showCombinedTab (1);
        drainMessages();
        auto& view = editor->getOrchestrateView();

        int64_t seed = 5000;
        const auto generateRuns = [&] (const char* title, int32_t bars, int count, double target)
        {
            {
                const StateLock lock (p.stateLock);
                p.structure = bars > 0 ? bench::appliedStructure (bars, 8) : Form {};
                p.structureApplied = bars > 0;
            }
            std::vector<Run> results;
            for (int i = 0; i < count + 1; ++i)
            {
                const int64_t s = seed + 1000 * i; // a new piece per click, the same ones on every bench run
                platform::setCurrentTimeSource ([s] { return s; });
                view.setStatus ({});
                auto r = clickAndWait (*editor, view.generateButton, [&] { return view.statusLabel.getText().isNotEmpty(); });
                if (! view.statusLabel.getText().startsWith (tr ("Obra generada: el informe, arriba a la derecha")))
                {
                    std::printf ("generation failed: %s\n", view.statusLabel.getText().toRawUTF8());
                    ++failures;
                    return;
                }
                if (i > 0) // the first run warms the caches and the bank's samples
                    results.push_back (r);
            }
            int64_t notes = 0;
            for (const auto& part : p.parts)
                notes += (int64_t) part.size();
            std::printf ("\n%d bars, %lld notes", p.timeline.totalBars, (long long) notes);
            printRuns (title, results, target);
        };

        if (wanted (only, "default"))
            generateRuns ("Generar, default piece", 0, runs, 50.0);
        if (wanted (only, "512"))
            generateRuns ("Generar, 512 bars", 512, runs, 0.0);
        if (wanted (only, "1536"))
            generateRuns ("Generar, 1,536 bars", 1536, std::min (runs, 3), 300.0);

        if (wanted (only, "variations"))
        {
            {
                const StateLock lock (p.stateLock);
                p.structure = bench::appliedStructure (1536, 8);
                p.structureApplied = true;
            }
            std::vector<Run> results;
            for (int i = 0; i < std::min (runs, 3); ++i)
            {
                const int64_t s = seed + 17 + 1000 * i;
                platform::setCurrentTimeSource ([s] { return s; });
                p.stashGeneration(); // no variations kept: the finished series shows 4
                view.setStatus ({});
                auto r = clickAndWait (*editor, view.variationsButton, [&]
                {
                    return view.statusLabel.getText().contains (tr (" variaciones generadas; activa la mejor"))
                        || view.statusLabel.getText() == tr ("Faltan notas (mínimo 4)");
                });
                if (p.getNumVariations() != 4)
                {
                    std::printf ("variations failed: %s\n", view.statusLabel.getText().toRawUTF8());
                    ++failures;
                    break;
                }
                results.push_back (r);
            }
            if (! results.empty())
                printRuns ("Crear variaciones, 1,536 bars", results, 0.0);
        }

        if (wanted (only, "undo"))
        {
            {
                const StateLock lock (p.stateLock);
                p.structure = bench::appliedStructure (1536, 8);
                p.structureApplied = true;
                p.undoHistory.clear();
            }
            std::vector<double> pushMs;
            const long rssBefore = bench::statusKb ("VmRSS");
            for (int i = 0; i < 20; ++i)
            {
                platform::setCurrentTimeSource ([i] { return (int64_t) 7000 + i; });
                if (! p.generate())
                {
                    ++failures;
                    break;
                }
                const auto start = Clock::now();
                p.pushUndoStep ("bench");
                pushMs.push_back (bench::millisecondsSince (start));
            }
            const long rssAfter = bench::statusKb ("VmRSS");
            size_t steps;
            uint64_t bytes;
            {
                const StateLock lock (p.stateLock);
                steps = p.undoHistory.size();
                bytes = p.undoHistory.bytes();
            }
            std::vector<double> undoMs;
            for (int i = 0; i < 8; ++i)
            {
                const auto start = Clock::now();
                if (! p.undo())
                    break;
                undoMs.push_back (bench::millisecondsSince (start));
            }
            int64_t notes = 0;
            for (const auto& part : p.parts)
                notes += (int64_t) part.size();
            std::printf ("\nUndo at 1,536 bars (%lld notes in the piece now)\n", (long long) notes);
            std::printf ("  steps kept        %zu of the last 40 pushes (limit 16)\n", steps);
            std::printf ("  history bytes     %.2f MiB counted (cap 24 MiB)\n", bytes / 1048576.0);
            std::printf ("  resident growth   %.1f MiB over 20 generations with their steps\n", (rssAfter - rssBefore) / 1024.0);
            std::printf ("  push, median      %.2f ms\n", median (pushMs));
            std::printf ("  undo, median      %.2f ms (window refresh included)\n", median (undoMs));
        }
        platform::setCurrentTimeSource (nullptr);
        editor.reset();
    }
    platform::setShellFolderOverride (platform::ShellFolder::documents, {});
    documents.deleteRecursively();
    return failures == 0 ? 0 : 1;
}
