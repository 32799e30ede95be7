#pragma once

// The D minor melody the generation tests and the benchmarks orchestrate,
// written once so a test's piece and a bench's figure come from the same
// notes. Only engine types: bench programs include it too.

#include "engine/ScoreTypes.h"

#include <cstdint>
#include <iterator>

namespace melody_fixtures
{

/** Thirty-two notes of 4/4 in D minor, quarters and eighths (480 ticks a
    quarter): a quarter, two eighths and a quarter, eight times over, so the
    notes end at tick 11520, the end of bar six. The melody declares eight
    bars; the benchmarks set their own count from where the notes end. */
inline Melody dMinorMelody()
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
    m.bars = 8;
    return m;
}

} // namespace melody_fixtures
