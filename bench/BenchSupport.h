#pragma once

// Small helpers the benchmark programs share: the fixed base melody they
// orchestrate, the applied structure that stretches it, the process's memory
// figures and a steady clock.

#include "engine/Form.h"
#include "engine/ScoreTypes.h"
#include "tests/core/MinorMelody.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

namespace bench
{
    /** The tests' D minor melody, its bar count the bars its notes fill
        (six, where the tests declare eight). */
    inline Melody fixedMelody()
    {
        auto m = melody_fixtures::dMinorMelody();
        const auto& last = m.notes.back();
        m.bars = (last.start + last.length + 1919) / 1920;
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
