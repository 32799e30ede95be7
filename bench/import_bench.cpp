// import_bench [--keep FILE.mid] [--bytes N]
//
// Times MelvaneProcessor::importMidiFile, the user's "import MIDI", on a
// dense standard MIDI file just under the 16 MiB the import accepts (or N
// bytes): format 1, 480 ticks a quarter, a tempo track and 16 tracks of
// notes on their own channels, chords and runs of sixteenths with running
// status, written here so every machine times the same bytes. Prints the
// file's size and note count, the import's wall time, the notes the melody
// and the material kept, and the peak resident memory during the import
// above what the process held before. With --keep the file is kept.

#include "bench/BenchSupport.h"
#include "core/MelvaneProcessor.h"
#include "engine/MidiImport.h"

#include <juce_events/juce_events.h>

#include <vector>

namespace
{
    void put32 (std::vector<uint8_t>& b, uint32_t v)
    {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back (static_cast<uint8_t> (v >> shift));
    }

    void putVarLen (std::vector<uint8_t>& b, uint32_t v)
    {
        uint8_t bytes[5];
        int n = 0;
        do
        {
            bytes[n++] = static_cast<uint8_t> (v & 0x7f);
            v >>= 7;
        } while (v != 0);
        while (n > 1)
            b.push_back (static_cast<uint8_t> (bytes[--n] | 0x80));
        b.push_back (bytes[0]);
    }

    void appendChunk (std::vector<uint8_t>& file, const std::vector<uint8_t>& body)
    {
        const uint8_t tag[] = { 'M', 'T', 'r', 'k' };
        file.insert (file.end(), tag, tag + 4);
        put32 (file, static_cast<uint32_t> (body.size()));
        file.insert (file.end(), body.begin(), body.end());
    }

    /** A dense file of at most maxBytes; counts the note-ons it holds. */
    std::vector<uint8_t> denseMidi (size_t maxBytes, int64_t& noteOns)
    {
        constexpr int tracks = 16;
        const size_t perTrack = (maxBytes - 14 - 8 - 32) / tracks - 8 - 8;
        std::vector<uint8_t> file { 'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1 };
        file.push_back (0);
        file.push_back (static_cast<uint8_t> (tracks + 1));
        file.push_back (480 >> 8);
        file.push_back (480 & 0xff);

        appendChunk (file, { 0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x00, 0xff, 0x2f, 0x00 });
        uint32_t state = 20261213u;
        auto next = [&state] { state = state * 1664525u + 1013904223u; return state >> 8; };
        noteOns = 0;
        for (int t = 0; t < tracks; ++t)
        {
            std::vector<uint8_t> body;
            body.reserve (perTrack + 16);
            const auto channel = static_cast<uint8_t> (t);
            int open = -1;
            // Each step: the sounding note ends and the next starts a sixteenth later, running status throughout.
            body.push_back (0x00);
            body.push_back (static_cast<uint8_t> (0x90 | channel));
            while (body.size() + 12 < perTrack)
            {
                const int pitch = 36 + static_cast<int> (next() % 60);
                if (open >= 0)
                {
                    putVarLen (body, 120);
                    body.push_back (static_cast<uint8_t> (open));
                    body.push_back (0); // note-on of velocity 0 ends the note
                    putVarLen (body, 0);
                }
                body.push_back (static_cast<uint8_t> (pitch));
                body.push_back (static_cast<uint8_t> (40 + next() % 80));
                ++noteOns;
                open = pitch;
            }
            putVarLen (body, 120);
            body.push_back (static_cast<uint8_t> (open));
            body.push_back (0);
            body.insert (body.end(), { 0x00, 0xff, 0x2f, 0x00 });
            appendChunk (file, body);
        }
        return file;
    }
}

int main (int argc, char** argv)
{
    juce::File keep;
    size_t bytes = static_cast<size_t> (maxMidiImportBytes);
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--keep") == 0 && i + 1 < argc)
            keep = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (std::strcmp (argv[i], "--bytes") == 0 && i + 1 < argc)
            bytes = static_cast<size_t> (std::max (1024ll, std::atoll (argv[++i])));
        else
        {
            std::fprintf (stderr, "usage: import_bench [--keep FILE.mid] [--bytes N]\n");
            return 2;
        }
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    int64_t noteOns = 0;
    const auto data = denseMidi (bytes, noteOns);
    const auto file = keep != juce::File() ? keep : juce::File::createTempFile (".mid");
    if (! file.replaceWithData (data.data(), data.size()))
    {
        std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
        return 1;
    }

    bool ok = false;
    double ms = 0.0;
    long before = 0, peak = 0;
    size_t melodyNotes = 0, materialNotes = 0;
    std::string refusal;
    {
        MelvaneProcessor processor (MultiSampler::StartupBank::none); // learning on, as the user imports
        const bool peakReset = bench::resetPeakMemory();
        before = bench::statusKb ("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        ok = processor.importMidiFile (file);
        ms = bench::millisecondsSince (start);
        peak = peakReset ? bench::statusKb ("VmHWM") : -1;
        refusal = processor.midiImportFailure;
        melodyNotes = processor.baseMelody.notes.size();
        for (const auto& track : processor.importedMaterial)
            materialNotes += track.notes.size();
    }
    if (keep == juce::File())
        file.deleteFile();

    std::printf ("file %.2f MiB, %lld note-ons\n", static_cast<double> (data.size()) / (1024.0 * 1024.0),
                 static_cast<long long> (noteOns));
    // A file larger than a project may hold is read whole, then refused.
    std::printf ("import %s in %.1f ms: melody %zu notes, material %zu notes\n",
                 ok ? "done" : (refusal.empty() ? "FAILED" : "read, then refused as larger than a project may hold"),
                 ms, melodyNotes, materialNotes);
    if (peak >= 0)
        std::printf ("peak resident memory %.1f MiB (%.1f MiB above the %.1f MiB before)\n", peak / 1024.0,
                     (peak - before) / 1024.0, before / 1024.0);
    return ok ? 0 : 1;
}
