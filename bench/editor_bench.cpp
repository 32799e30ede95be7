// editor_bench [--runs N] [--keep DIR]
//
// The editor with a generated piece: the time to construct it (artwork
// rasterised, every view refreshed) and the time to paint the whole window on
// the listen-and-edit tab, the view alone and the piano roll alone, at the
// default size 680 x 800. The piece is generated once with a fixed clock in
// the "tutti" texture so that all 36 parts have notes; no sound bank is
// loaded. Prints the median and the slowest of N runs (default 30) of each,
// in ms, with the targets: open < 150 ms, full repaint < 16 ms. With --keep,
// writes the painted window to DIR/editor_bench.png.

#include "bench/BenchSupport.h"
#include "core/MelvaneProcessor.h"
#include "editor/MelvaneEditor.h"
#include "editor/MelvaneLookAndFeel.h"
#include "editor/OrchestrateView.h"
#include "platform/MillisecondClock.h"
#include "platform/ShellFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
    struct Figures { double median, slowest; };

    Figures measure (int runs, const std::function<void()>& work)
    {
        std::vector<double> ms;
        for (int i = 0; i < runs; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            work();
            ms.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count());
        }
        std::sort (ms.begin(), ms.end());
        return { ms[ms.size() / 2], ms.back() };
    }

    /** One figure; a target of 0 marks a one-time cost of the framework, not the editor's. */
    void print (const char* what, Figures f, double target)
    {
        if (target <= 0.0)
            std::printf ("%-40s median %8.2f ms   slowest %8.2f ms   (framework, once per process)\n", what, f.median, f.slowest);
        else
            std::printf ("%-40s median %8.2f ms   slowest %8.2f ms   target < %.0f ms  %s\n", what, f.median, f.slowest, target,
                         f.median < target ? "ok" : "OVER");
    }
}

int main (int argc, char** argv)
{
    int runs = 30;
    juce::File keep;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max (1, std::atoi (argv[++i]));
        else if (std::strcmp (argv[i], "--keep") == 0 && i + 1 < argc) keep = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
    }

    juce::ScopedJuceInitialiser_GUI gui;
    const auto documents = juce::File::createTempFile ("editor_bench");
    documents.createDirectory();
    platform::setShellFolderOverride (platform::ShellFolder::documents, documents);
    MelvaneProcessor::setEditorFactory (&MelvaneEditor::create);

    int parts = 0, notes = 0;
    {
        MelvaneProcessor p (MultiSampler::StartupBank::none);
        p.generationHook = nullptr;
        p.baseMelody = bench::fixedMelody();
        p.textureTarget = 2; // tutti
        p.fullOrchestra = true;
        // The style whose tutti piece has the most parts with notes.
        int bestStyle = 0, bestParts = -1;
        for (int style = 0; style < 23; ++style)
        {
            p.style = style;
            platform::setCurrentTimeSource ([style] { return (int64_t) 4242 + style; });
            if (! p.generate())
                continue;
            const int used = (int) std::count_if (p.parts.begin(), p.parts.end(), [] (const auto& part) { return ! part.empty(); });
            if (used > bestParts) { bestParts = used; bestStyle = style; }
        }
        p.style = bestStyle;
        platform::setCurrentTimeSource ([bestStyle] { return (int64_t) 4242 + bestStyle; });
        if (! p.generate())
        {
            std::printf ("generation failed\n");
            return 1;
        }
        platform::setCurrentTimeSource (nullptr);
        for (const auto& part : p.parts)
        {
            parts += part.empty() ? 0 : 1;
            notes += (int) part.size();
        }
        std::printf ("style %d, ", bestStyle + 1);
        p.windowTab = 1;
        std::printf ("piece: %d parts with notes, %d notes\n", parts, notes);

        // One-time costs of the framework in a fresh process: the font list
        // scan and the first typeface, which any window pays once.
        const auto fonts = measure (1, [] { juce::Font (MelvaneLookAndFeel::typefaceName, 15.0f, 0).getStringWidthFloat ("Quillmere"); });
        print ("first font lookup", fonts, 0.0);
        const auto display = measure (1, [] { juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(); });
        print ("display connection", display, 0.0);
        const auto artwork = measure (1, [] { MelvaneLookAndFeel lf; });
        print ("artwork rasterised (first look and feel)", artwork, 150.0);
        const auto cold = measure (1, [&p] { std::unique_ptr<juce::AudioProcessorEditor> e (p.createEditor()); });
        const auto open = measure (runs, [&p] { std::unique_ptr<juce::AudioProcessorEditor> e (p.createEditor()); });

        std::unique_ptr<MelvaneEditor> editor (dynamic_cast<MelvaneEditor*> (p.createEditor()));
        editor->setSize (680, 800);
        editor->showCombinedTab (1);
        auto& view = editor->getOrchestrateView();
        // The roll on the busiest part.
        int busiest = 0;
        for (int i = 0; i < (int) p.parts.size(); ++i)
            if (p.parts[(size_t) i].size() > p.parts[(size_t) busiest].size())
                busiest = i;
        view.partBox.setSelectedId (busiest + 1, juce::sendNotificationSync);

        juce::Image window (juce::Image::ARGB, 680, 800, true);
        const auto full = measure (runs, [&] { juce::Graphics g (window); editor->paintEntireComponent (g, true); });
        juce::Image viewImage (juce::Image::ARGB, juce::jmax (1, view.getWidth()), juce::jmax (1, view.getHeight()), true);
        const auto viewOnly = measure (runs, [&] { juce::Graphics g (viewImage); view.paintEntireComponent (g, true); });
        juce::Image rollImage (juce::Image::ARGB, juce::jmax (1, view.pianoRoll.getWidth()), juce::jmax (1, view.pianoRoll.getHeight()), true);
        const auto roll = measure (runs, [&] { juce::Graphics g (rollImage); view.pianoRoll.paintEntireComponent (g, true); });

        print ("first editor open (after fonts)", cold, 150.0);
        print ("editor open (piece loaded)", open, 150.0);
        print ("full window repaint, listen tab", full, 16.0);
        print ("listen-and-edit view repaint", viewOnly, 16.0);
        print ("piano roll repaint", roll, 16.0);
        std::printf ("roll part %d: %d notes\n", busiest + 1, (int) p.parts[(size_t) busiest].size());

        if (keep != juce::File())
        {
            keep.createDirectory();
            juce::FileOutputStream out (keep.getChildFile ("editor_bench.png"));
            out.setPosition (0);
            out.truncate();
            juce::PNGImageFormat().writeImageToStream (window, out);
        }
    }
    platform::setShellFolderOverride (platform::ShellFolder::documents, {});
    documents.deleteRecursively();
    return 0;
}
