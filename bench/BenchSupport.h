#pragma once

// Small helpers the benchmark programs share: the fixed base melody they
// orchestrate, the applied structure that stretches it, the process's memory
// figures and a steady clock.

#include "engine/Form.h"
#include "engine/ScoreTypes.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace bench
{
    /** Eight bars of 4/4 in D minor, quarters and eighths. */
    inline Melody fixedMelody()
    {
        Melody m;
        const int32_t pitches[] = { 62, 65, 69, 67, 65, 64, 62, 61, 62, 64, 65, 67, 69, 70, 69, 67,
                                    65, 67, 69, 74, 72, 70, 69, 67, 65, 64, 62, 64, 65, 61, 62, 62 };
        int32_t tick = 0;
        for (size_t i = 0; i < std::size (pitches); ++i)
        {
            const int32_t length = (i % 4 == 1 || i % 4 == 2) ? 240 : 480;
            m.notes.push_back ({ pitches[i], tick, length, 80 + static_cast<int32_t> (i % 5) * 6, 0 });
            tick += length;
        }
        m.scale = 1;
        m.root = 2;
        m.bars = (tick + 1919) / 1920;
        return m;
    }

    /** An applied structure of totalBars bars in sections of sectionBars (the
        last one shorter when they do not divide), named A B A C over and
        over, with dynamic levels 1, 2, 1, 0 and key offsets 0, 7, 0, 5. */
    inline Form appliedStructure (int32_t totalBars, int32_t sectionBars)
    {
        static const char* const names[] = { "A", "B", "A", "C" };
        static const int32_t levels[] = { 1, 2, 1, 0 };
        static const int32_t offsets[] = { 0, 7, 0, 5 };
        Form form;
        form.name = "bench";
        for (int32_t placed = 0, i = 0; placed < totalBars; ++i)
        {
            Section s;
            s.name = names[i % 4];
            s.bars = std::min (sectionBars, totalBars - placed);
            s.dynamicLevel = levels[i % 4];
            s.keyOffset = offsets[i % 4];
            form.sections.push_back (s);
            placed += s.bars;
        }
        return form;
    }

    /** A field of /proc/self/status in KiB ("VmRSS", "VmHWM"), -1 when unreadable. */
    inline long statusKb (const char* field)
    {
        FILE* f = std::fopen ("/proc/self/status", "r");
        if (f == nullptr)
            return -1;
        char line[256];
        long value = -1;
        const size_t n = std::strlen (field);
        while (std::fgets (line, sizeof line, f) != nullptr)
            if (std::strncmp (line, field, n) == 0 && line[n] == ':')
            {
                value = std::strtol (line + n + 1, nullptr, 10);
                break;
            }
        std::fclose (f);
        return value;
    }

    /** Resets the peak resident size (VmHWM) to the current one, so the next
        reading is the peak of what follows. False when the kernel refuses. */
    inline bool resetPeakMemory()
    {
        FILE* f = std::fopen ("/proc/self/clear_refs", "w");
        if (f == nullptr)
            return false;
        const bool ok = std::fputs ("5", f) >= 0;
        return std::fclose (f) == 0 && ok;
    }

    inline double millisecondsSince (std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
    }
}
