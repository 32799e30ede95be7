#pragma once

#include <cstdint>

// How much music one generation may hold: the same figures bound what the
// program makes (a chapter composition, an orchestration, an import, a
// capture, a structure edit) and what a project document may ask for, so
// that everything the program makes is also read back.
//
// The bars are set by the longest chapter a writer sets to music in one
// piece: 30,000 words read at 230 words a minute take about 8,100 s, which
// the fastest chapter metre (7/8 at 150 bpm, 1.4 s a bar) fills with about
// 5,800 bars. Notes and controller events per bar are bounded by what the
// densest style writes over the most bars, with room to spare: at 6,144 bars
// in sections of 12 (bench/bars_bench --all-styles, every texture) "1 Coral
// Bach" writes the most controller events, 7,312,291 in tutti, and no style
// more than 300,262 notes; such a generation peaks near 270 MiB and its host
// state takes about 50 MiB.

/** Sections of one piece (one per scene of a chapter). */
constexpr int32_t maxMusicSections = 512;
/** Bars of one piece: the sum of its sections' bars, and the base melody's. */
constexpr int32_t maxMusicBars = 6144;
/** Notes of one generation, every part together. */
constexpr int64_t maxGenerationNotes = 1000000;
/** Controller events of one generation, every lane together: the most any
    style writes at maxMusicBars and a fifth more. */
constexpr int64_t maxGenerationControllerEvents = 9000000;
/** Generations a project keeps at once: the current one and six variations. */
constexpr int32_t maxKeptGenerations = 7;
