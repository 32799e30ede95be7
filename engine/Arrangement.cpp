#include "engine/Arrangement.h"

#include "engine/ArrangementPasses.h"
#include "engine/GuideMelody.h"
#include "engine/Harmony.h"
#include "engine/Styles.h"

#include <algorithm>

namespace
{
    // The written parts, one list per row of the effective part table.
    std::vector<std::vector<ScoreNote>> asTableRows (PartNoteLists&& parts, const std::vector<PartRange>& partRanges)
    {
        std::vector<std::vector<ScoreNote>> rows (effectivePartTable (partRanges).size());
        for (size_t part = 0; part < rows.size() && part < parts.size(); ++part)
            rows[part] = std::move (parts[part]);
        return rows;
    }
}

std::vector<std::vector<ScoreNote>> arrangeAccompaniment (const Melody& melody, const std::vector<Chord>& chords,
                                                          int32_t style, int32_t tonic, const Form& form,
                                                          const PercussionMap& percussionMap,
                                                          const std::vector<PartRange>& partRanges)
{
    PartNoteLists parts;
    if (melody.notes.empty() || chords.empty())
        return asTableRows (std::move (parts), partRanges);

    const int32_t s = std::clamp (style, 0, numStyles - 1);
    PercussionMap map;
    sanitizePercussionMap (percussionMap, map);
    const int32_t ppq = std::max (1, melody.ppq);
    const BarMap barMap = buildBarMap (form, ppq, melody.timeNumerator, melody.timeDenominator);

    auto& guideLine = parts[static_cast<size_t> (arrangedPart::guide)];
    guideLine = fitMelodyToForm (melody, form, barMap, tonic);
    {
        // The guide is folded into its own range before anything is built on
        // it, so the chorale's soprano, the guide copies and the cadence
        // follow the guide as it will sound.
        const auto [a, b] = partNoteRange (arrangedPart::guide, partRanges);
        foldNotesIntoRange (guideLine, a, b);
    }

    const GuideOverlap guideIndex (guideLine);
    std::optional<ChoraleVoices> previousChorale;
    for (const auto& chord : chords)
    {
        const auto t = chordTones (chord);
        const int32_t tones[4] = { t[0], t[1], t[2], t[3] };
        writeChordFigures (parts, makeChordFrame (chord, tones, s, ppq, form, barMap), map, guideIndex, previousChorale);
    }
    runArrangementPasses (parts, chords, barMap, form, s, ppq, map);
    return asTableRows (std::move (parts), partRanges);
}
