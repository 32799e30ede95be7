// CPU time of the bank readers on large but legal banks, read through
// MultiSampler::loadBank as the sound panel and the project loader do, and
// the memory of two engines across a bank change:
//
//   build/bench/bank_reader_bench            every case
//   build/bench/bank_reader_bench map        the cases whose name holds "map"
//
// Each line: the case, the size of its text, whether the bank loaded (or the
// reason it was refused), the CPU seconds of the load and the most memory it
// held above what the process held before it (peak resident set).

#include "BenchSupport.h"

#include "sampler/MultiSampler.h"
#include "sampler/SharedBankCache.h"
#include "tests/sampler/SlowSfzPrograms.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace
{
    // Reads the CPU time used so far by the whole process, every thread included, so work on other
    // threads during a load also counts and time spent waiting on the disk does not. Seconds and
    // nanoseconds are joined into one value: 2 s and 500,000,000 ns give 2.5.
    double cpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1.0e-9;
    }

    void writeTone (const juce::File& file)
    {
        // Makes one tenth of a second of mono sound at 44100 Hz: 4410 samples of a 441 Hz sine at
        // half scale.
        juce::AudioBuffer<float> buffer (1, 4410);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / 44100.0));
        file.getParentDirectory().createDirectory();
        // JUCE's FileOutputStream writes at the end of a file that already exists, so the old file
        // is deleted first; without this a second run would append a second WAV to the first.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // The writer takes the stream and finishes the WAV file when it goes out of scope at the
        // end of the function.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::FileOutputStream (file), 44100.0, 1, 16, {}, 0));
        writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
    }

    void writeText (const juce::File& file, const std::string& text)
    {
        file.getParentDirectory().createDirectory();
        // Replaces the whole file with exactly the text's bytes, in the folder created just above.
        file.replaceWithData (text.data(), text.size());
    }

    // Builds compact JSON with keys "0" up to keys-1 under "instrumentos". Every hundredth key (0,
    // 100, 200...) names "P1" and all the others hold 0. A final "0":"P1" closes the object with
    // no trailing comma, so key "0" appears twice. For keys = 3 the text is
    // {"instrumentos":{"0":"P1","1":0,"2":0,"0":"P1"}}.
    std::string mapOfKeys (int keys)
    {
        // Compact, as a generated map would be: most values name no preset.
        std::string text = "{\"instrumentos\":{";
        for (int k = 0; k < keys; ++k)
            text += "\"" + std::to_string (k) + (k % 100 == 0 ? "\":\"P1\"," : "\":0,");
        return text + "\"0\":\"P1\"}}";
    }

    /** A bank of three presets P0..P2 written as a one-zone SFZ folder each. */
    void writeThreePresets (const juce::File& folder)
    {
        writeTone (folder.getChildFile ("tone.wav"));
        for (int p = 0; p < 3; ++p)
            writeText (folder.getChildFile ("P" + juce::String (p) + ".sfz"), "<region> sample=tone.wav\n");
    }

    // One benchmark case. make writes the case's bank under the scratch folder, puts the size of
    // the generated text into bytes and returns the folder that loadBank is given.
    struct Case
    {
        std::string name;
        std::function<juce::File (const juce::File& scratch, size_t& bytes)> make;
    };

    /** Starts the peak resident set over from the present one (Linux: "5"
        to clear_refs), so VmHWM afterwards is the peak of what follows. */
    void restartPeakMemory()
    {
        // If clear_refs cannot be opened, nothing is reset, and VmHWM stays the peak of the whole
        // process, which can include earlier cases.
        if (FILE* f = std::fopen ("/proc/self/clear_refs", "w"))
        {
            std::fputs ("5", f);
            std::fclose (f);
        }
    }

    void run (const Case& c, const juce::File& scratch)
    {
        size_t bytes = 0;
        // The bank files are written before the clocks and the memory baseline start, so writing
        // them is not part of the figures.
        const auto bank = c.make (scratch, bytes);
        // The engine is built before the reset and the baseline, so its own start-up memory is not
        // counted in the load's peak.
        MultiSampler engine (MultiSampler::StartupBank::none);
        restartPeakMemory();
        const long baseKb = bench::statusKb ("VmRSS");
        const double start = cpuSeconds();
        const bool loaded = engine.loadBank (bank);
        const double seconds = cpuSeconds() - start;
        // The peak is measured above the baseline: a VmRSS of 50,000 KB before and a VmHWM of
        // 80,000 KB after print as +29.3 MB.
        const long peakKb = bench::statusKb ("VmHWM") - baseKb;
        // Prints the name padded to 52 columns, the text in KB, loaded or refused, and the CPU
        // seconds and peak MB. The last column is the load warning when the bank loaded, or the
        // status text when it was refused, cut to 60 characters.
        std::printf ("%-52s %9.1f KB  %-8s %7.3f CPU s  %+8.1f MB peak  %s\n", c.name.c_str(), (double) bytes / 1024.0,
                     loaded ? "loaded" : "refused", seconds, (double) peakKb / 1024.0,
                     (loaded ? engine.getLoadWarning() : engine.getStatusText()).substring (0, 60).toRawUTF8());
    }

    // Loads one large bank into two engines by two different paths, then moves both engines to a
    // second bank. It prints the resident memory added after each phase, and the number of entries
    // in SharedBankCache at the end.
    void twoEnginesAcrossABankChange (const juce::File& scratch)
    {
        // Two large SoundFont-sized banks: 40 MB of samples each, as one
        // SFZ file over a 40 MB WAV.
        auto makeBank = [&] (const juce::String& name, const juce::File& folder)
        {
            // 20 Mi silent samples, written as 16-bit mono, make 40 MiB of sample data.
            juce::AudioBuffer<float> buffer (1, 20 * 1024 * 1024);
            buffer.clear();
            folder.createDirectory();
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (folder.getChildFile (name + ".wav")), 44100.0, 1, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
            // Closes the writer so the WAV file is complete before the SFZ file refers to it and
            // before any engine reads it.
            writer.reset();
            writeText (folder.getChildFile (name + ".sfz"), "<region> sample=" + name.toStdString() + ".wav\n");
            return folder;
        };
        const auto first = makeBank ("first", scratch.getChildFile ("first"));
        const auto second = makeBank ("second", scratch.getChildFile ("second"));
        const auto link = scratch.getChildFile ("first-link");
        // Engine a reaches the first bank through this symbolic link and engine b through the real
        // folder. The printed figure shows what memory the same bank costs when it is reached by
        // two paths.
        first.createSymbolicLink (link, true);

        // The baseline is taken before either engine exists, so both later figures include the
        // engines themselves.
        const long base = bench::statusKb ("VmRSS");
        {
            // These engines live in this block only, so they are destroyed before the function
            // returns.
            MultiSampler a (MultiSampler::StartupBank::none), b (MultiSampler::StartupBank::none);
            a.loadBank (link);
            b.loadBank (first);
            const long both = bench::statusKb ("VmRSS");
            a.loadBank (second);
            b.loadBank (second);
            const long after = bench::statusKb ("VmRSS");
            std::printf ("two engines, one 40 MB bank by link and path: %+ld MB; after both change bank: %+ld MB (banks listed: %d)\n",
                         (both - base) / 1024, (after - base) / 1024, fenwald::SharedBankCache::instance().size());
        }
    }
}

int main (int argc, char** argv)
{
    // An optional first argument is matched as a substring of the case names. "memory" selects
    // only the two-engine test, which also runs when no argument is given.
    const juce::String filter = argc > 1 ? juce::String (argv[1]) : juce::String();
    // createTempFile gives an unused name, which is then made into a folder. Every case writes
    // beneath it, and the whole folder is deleted at the end.
    const auto scratch = juce::File::createTempFile ("bank-reader-bench");
    scratch.createDirectory();

    std::vector<Case> cases;
    for (const int n : { 5000, 20000, 45000 })
        cases.push_back ({ "sfz group of " + std::to_string (n) + " opcodes over " + std::to_string (n) + " regions",
                           [n] (const juce::File& s, size_t& bytes)
                           {
                               // Each case writes into its own subfolder, named by its size, so
                               // cases never overwrite one another's tone.wav or program.sfz.
                               const auto folder = s.getChildFile ("group" + juce::String (n));
                               writeTone (folder.getChildFile ("tone.wav"));
                               const auto text = testing_support::groupOverRegions (n);
                               bytes = text.size();
                               writeText (folder.getChildFile ("program.sfz"), text);
                               return folder;
                           } });
    for (const int n : { 20000, 40000 })
        cases.push_back ({ "sfz " + std::to_string (n) + " defines over " + std::to_string (n) + " lines",
                           [n] (const juce::File& s, size_t& bytes)
                           {
                               const auto folder = s.getChildFile ("defines" + juce::String (n));
                               writeTone (folder.getChildFile ("tone.wav"));
                               const auto text = testing_support::definesOverLines (n, true);
                               bytes = text.size();
                               writeText (folder.getChildFile ("program.sfz"), text);
                               return folder;
                           } });
    cases.push_back ({ "sfz 48 KB that includes itself twice",
                       [] (const juce::File& s, size_t& bytes)
                       {
                           const auto folder = s.getChildFile ("self");
                           writeTone (folder.getChildFile ("tone.wav"));
                           const auto text = testing_support::includesItselfTwice (48 * 1024);
                           bytes = text.size();
                           writeText (folder.getChildFile ("program.sfz"), text);
                           return folder;
                       } });
    // bytes is the length of the inherited path and regions the number of regions. inGroup puts
    // the path in a group's sample rather than in default_path, and the folder suffix "g" or "d"
    // keeps the two kinds apart, e.g. 64 KB in default_path goes to "path65536d".
    struct LongPath { size_t bytes; int regions; bool inGroup; };
    for (const auto& c : { LongPath { 64 * 1024, 30000, false }, LongPath { 512 * 1024, 4000, false },
                           LongPath { 256 * 1024, 3000, true }, LongPath { 3 * 1024, 30000, false } })
        cases.push_back ({ std::string ("sfz path ") + (c.inGroup ? "in group sample" : "in default_path") + " of "
                               + std::to_string (c.bytes / 1024) + " KB over " + std::to_string (c.regions) + " regions",
                           [c] (const juce::File& s, size_t& bytes)
                           {
                               const auto folder = s.getChildFile ("path" + juce::String ((int) c.bytes) + (c.inGroup ? "g" : "d"));
                               writeTone (folder.getChildFile ("tone.wav"));
                               const auto text = testing_support::longInheritedPath (c.bytes, c.regions, c.inGroup);
                               bytes = text.size();
                               writeText (folder.getChildFile ("program.sfz"), text);
                               return folder;
                           } });
    for (const int keys : { 239178, 358767 })
        cases.push_back ({ "bank map of " + std::to_string (keys) + " keys",
                           [keys] (const juce::File& s, size_t& bytes)
                           {
                               const auto folder = s.getChildFile ("map" + juce::String (keys));
                               // The map file sits beside three real presets, so the keys that
                               // name "P1" can match one of them.
                               writeThreePresets (folder);
                               const auto text = mapOfKeys (keys);
                               bytes = text.size();
                               writeText (folder.getChildFile ("mapa.json"), text);
                               return folder;
                           } });

    for (const auto& c : cases)
        if (filter.isEmpty() || juce::String (c.name).contains (filter))
            run (c, scratch);
    if (filter.isEmpty() || filter == "memory")
        twoEnginesAcrossABankChange (scratch);

    scratch.deleteRecursively();
    return 0;
}
