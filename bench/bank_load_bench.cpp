// bank_load_bench [BANK] [--runs N]
//
// How long the message thread is blocked while a bank the user chose loads,
// with the editor open on the listen-and-edit tab: a 1 ms timer on the
// message thread records the longest gap between its calls from the press
// (the chooser's result handed to the sound panel) until the panel shows the
// new bank's instruments. The panel reads the bank on the sampler's
// background loader; for comparison the same bank is also loaded the way the
// panel did before, on the message thread. BANK defaults to FluidR3
// (/usr/share/sounds/sf2/FluidR3_GM.sf2). Prints, per way, the median and the
// worst of N runs (default 5) of the longest gap and of the whole load, in ms.
// Run it under a display (xvfb-run).

#include "core/MelvaneProcessor.h"
#include "editor/MelvaneEditor.h"
#include "editor/OrchestrateView.h"
#include "platform/ShellFolders.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace juce { bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages); }

namespace
{
    /** Runs the messages posted so far, then rests a millisecond. */
    void pumpOnce()
    {
        for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {}
        juce::Thread::sleep (1);
    }

    /** Records the longest time between two calls while armed. */
    struct GapWatch : juce::Timer
    {
        double last = 0.0, longest = 0.0;
        void arm() { last = juce::Time::getMillisecondCounterHiRes(); longest = 0.0; startTimer (1); }
        void timerCallback() override
        {
            const double now = juce::Time::getMillisecondCounterHiRes();
            longest = std::max (longest, now - last);
            last = now;
        }
    };

    struct Figures { double longestGap, whole; };

    /** Runs the message loop until done() holds; the longest gap seen and the whole time. */
    Figures watch (const std::function<void()>& start, const std::function<bool()>& done)
    {
        GapWatch gaps;
        gaps.arm();
        const double begin = juce::Time::getMillisecondCounterHiRes();
        juce::MessageManager::callAsync (start);
        while (! done())
            pumpOnce();
        // The gap that ends when the loop comes back is counted too.
        for (int i = 0; i < 5; ++i)
            pumpOnce();
        gaps.stopTimer();
        gaps.timerCallback();
        return { gaps.longest, juce::Time::getMillisecondCounterHiRes() - begin };
    }

    void print (const char* way, std::vector<Figures> runs)
    {
        auto column = [&runs] (double Figures::* field)
        {
            std::vector<double> v;
            for (const auto& r : runs)
                v.push_back (r.*field);
            std::sort (v.begin(), v.end());
            return std::pair { v[v.size() / 2], v.back() };
        };
        const auto gap = column (&Figures::longestGap);
        const auto whole = column (&Figures::whole);
        std::printf ("%-34s longest message-thread block: median %8.1f ms, worst %8.1f ms   whole load: median %8.1f ms\n",
                     way, gap.first, gap.second, whole.first);
    }
}

int main (int argc, char** argv)
{
    juce::File bank ("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    int runs = 5;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max (1, std::atoi (argv[++i]));
        else bank = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]);
    }
    if (! bank.existsAsFile() && ! bank.isDirectory())
    {
        std::printf ("no bank at %s\n", bank.getFullPathName().toRawUTF8());
        return 1;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    const auto documents = juce::File::createTempFile ("bank_load_bench");
    documents.createDirectory();
    platform::setShellFolderOverride (platform::ShellFolder::documents, documents);
    MelvaneProcessor::setEditorFactory (&MelvaneEditor::create);

    std::vector<Figures> background, onMessageThread;
    for (int run = 0; run < runs; ++run)
    {
        // A fresh processor each run: the second load of one file would come
        // from the bank cache of the first.
        {
            MelvaneProcessor p (MultiSampler::StartupBank::none);
            std::unique_ptr<MelvaneEditor> editor (dynamic_cast<MelvaneEditor*> (p.createEditor()));
            editor->setSize (680, 800);
            editor->showCombinedTab (1);
            auto& view = editor->getOrchestrateView();
            background.push_back (watch ([&] { view.loadBankFile (bank); },
                                         [&] { return p.sampler.hasBank() && ! view.chosenBankLoad
                                                   && view.instrumentBox.getNumItems() == p.sampler.getNumPresets(); }));
        }
        {
            MelvaneProcessor p (MultiSampler::StartupBank::none);
            std::unique_ptr<MelvaneEditor> editor (dynamic_cast<MelvaneEditor*> (p.createEditor()));
            editor->setSize (680, 800);
            editor->showCombinedTab (1);
            auto& view = editor->getOrchestrateView();
            onMessageThread.push_back (watch ([&] { p.sampler.loadBank (bank); view.refreshInstrumentList(); },
                                              [&] { return p.sampler.hasBank(); }));
        }
    }

    std::printf ("bank %s, %d runs\n", bank.getFullPathName().toRawUTF8(), runs);
    print ("sound panel (background loader)", background);
    print ("read on the message thread", onMessageThread);
    documents.deleteRecursively();
    return 0;
}
