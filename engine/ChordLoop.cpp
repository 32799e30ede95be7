#include "engine/Arrangement.h"

#include "engine/Arithmetic.h"
#include "engine/ChordFigures.h"
#include "engine/DrumPatterns.h"
#include "engine/Styles.h"

#include <algorithm>

int32_t sectionDynamicAtBar (const Form& form, int32_t bar)
{
    if (bar < 0)
        return 1;
    int64_t firstBar = 0;
    for (const auto& section : form.sections)
    {
        const int64_t end = firstBar + std::max (1, section.bars);
        if (bar < end)
            return std::clamp (section.dynamicLevel, 0, 2);
        firstBar = end;
    }
    return 1;
}

bool isBarStart (const BarMap& barMap, int32_t tick)
{
    return tick <= 0 || tick == barMap.barStart (barMap.barIndexAt (tick));
}

ChordFrame makeChordFrame (const Chord& chord, const int32_t (&tones)[4], int32_t style, int32_t ppq,
                           const Form& form, const BarMap& barMap)
{
    ChordFrame f;
    f.style = std::clamp (style, 0, numStyles - 1);
    f.ppq = std::max (1, ppq);
    f.root = tones[0];
    f.third = tones[1];
    f.fifth = tones[2];
    f.seventh = tones[3];
    f.hasSeventh = chord.seventh;
    f.colourSeventh = chord.seventh ? tones[3] : (tones[0] + 10) % 12;
    f.start = chord.start;
    f.length = chord.length;
    f.bar = barMap.barIndexAt (chord.start);
    f.barInGroup = floorMod (f.bar, 4);
    f.halfOfEight = floorMod (floorDiv (f.bar, 4), 2);
    f.dynamic = sectionDynamicAtBar (form, f.bar);
    f.loud = f.dynamic >= 2;
    f.atBarStart = isBarStart (barMap, chord.start);
    return f;
}

void writeChordFigures (PartNoteLists& parts, const ChordFrame& chord, const PercussionMap& map,
                        const std::vector<ScoreNote>& guide, std::optional<ChoraleVoices>& previousChorale)
{
    writeChordFigures (parts, chord, map, GuideOverlap (guide), previousChorale);
}

void writeChordFigures (PartNoteLists& parts, const ChordFrame& chord, const PercussionMap& map,
                        const GuideOverlap& guide, std::optional<ChoraleVoices>& previousChorale)
{
    if (chord.style == 0)
        writeChorale (parts, chord, guide, previousChorale);
    else
        writeStringFigure (parts, chord);
    writePianoFigure (parts, chord);
    writeWoodwindFigure (parts, chord);
    writeFirstDrumGroup (parts, map, chord);
    writeBrassAndTimpani (parts, map, chord);
    writeRemainingDrums (parts, map, chord);
}
