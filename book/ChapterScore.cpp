#include "book/ChapterScore.h"

#include "book/ChapterScoreSteps.h"
#include "engine/Arithmetic.h"
#include "engine/Chorale.h"
#include "engine/Scales.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <random>

namespace corvel
{

namespace
{
    constexpr int32_t choirPart = 23;
    constexpr int32_t pivotPart = 13;
    constexpr int32_t sadRecipe = 1;

    bool contains (const std::vector<int32_t>& list, int32_t value)
    {
        return std::find (list.begin(), list.end(), value) != list.end();
    }

    ScaleChord chordOn (const MoodPreset& recipe, const SceneFrame& frame, int32_t key, int32_t degree)
    {
        return recipe.chromaticProgression ? majorTriadAt (key, degree) : scaleTriad (key, frame.scale, degree);
    }

    std::vector<SceneChord> sceneChords (const SceneLayout& scene, const MoodPreset& recipe, uint32_t draw)
    {
        const auto& f = scene.frame;
        const int32_t span = (int64_t) f.ticksPerQuarter * recipe.harmonicRhythm >= 2 * (int64_t) f.ticksPerBar ? 2 : 1;
        const int32_t rotation = (int32_t) (draw % 4u);
        std::vector<SceneChord> chords;
        for (int32_t c = 0; c * span < f.bars; ++c)
        {
            SceneChord chord;
            chord.start = scene.bars->barStart (scene.firstBar + c * span);
            chord.end = scene.bars->barStart (scene.firstBar + std::min ((c + 1) * span, f.bars));
            int32_t degree = 0;
            if (! recipe.progression.empty())
                degree = recipe.progression[(size_t) ((c + (c > 0 ? rotation : 0)) % (int32_t) recipe.progression.size())];
            // Every scene opens on its key, and the chapter closes on its
            // tonic: a climax lift in the last scene comes home for the
            // closing chord, so the music ends in the key its report names.
            chord.closing = f.lastScene && chord.end >= f.end;
            chord.key = chord.closing ? f.tonic : f.key;
            if (c == 0 || chord.closing)
                degree = 0;
            chord.chord = chordOn (recipe, f, chord.key, degree);
            chords.push_back (chord);
        }
        return chords;
    }

    void writePads (const SceneLayout& scene, const MoodPreset& recipe, const std::vector<SceneChord>& chords,
                    ChapterParts& parts)
    {
        const auto& f = scene.frame;
        if (recipe.pedal)
        {
            for (int32_t l = 0; l < f.bars; l += 2)
            {
                const int32_t from = scene.bars->barStart (scene.firstBar + l);
                const int32_t to = scene.bars->barStart (scene.firstBar + std::min (l + 2, f.bars));
                const int32_t key = f.lastScene && to >= f.end ? f.tonic : f.key;
                addPartNote (parts, 11, nearestPitchInPart (key, 81, 11), from, to - from, 58);
                if (l >= f.bars / 2)
                    addPartNote (parts, 13, nearestPitchInPart (key + 1, 68, 13), from, to - from, 52);
            }
            return;
        }

        std::array<int32_t, numParts> previous {};
        for (int32_t part : recipe.padParts)
            if (part >= 0 && part < numParts)
                previous[(size_t) part] = partCentre (part);

        for (size_t c = 0; c < chords.size(); ++c)
        {
            const auto& chord = chords[c];
            auto candidates = chord.chord.pitchClasses;
            if (recipe.doubledVoicing)
            {
                candidates.push_back (chord.chord.pitchClasses[0]);
                candidates.push_back (chord.chord.pitchClasses[2]);
                if (c % 2 == 1)
                    candidates.push_back (pitchClass (chord.chord.root + 5));
            }
            std::array<bool, 12> taken {};
            for (int32_t part : recipe.padParts)
            {
                if (part < 0 || part >= numParts || (part == choirPart && f.tension < 0.55))
                    continue;
                const int32_t before = previous[(size_t) part];
                int32_t best = -1, bestCost = 0;
                for (int32_t pc : candidates)
                {
                    const int32_t pitch = nearestPitchInPart (pc, before, part);
                    const int32_t cost = std::abs (pitch - before) + (taken[(size_t) pitchClass (pitch)] ? 7 : 0);
                    if (best < 0 || cost < bestCost)
                    {
                        best = pitch;
                        bestCost = cost;
                    }
                }
                addPartNote (parts, part, best, chord.start, chord.end - chord.start, 76);
                taken[(size_t) pitchClass (best)] = true;
                previous[(size_t) part] = best;
            }
        }
    }

    void writeBass (const SceneLayout& scene, const MoodPreset& recipe, const std::vector<SceneChord>& chords,
                    int32_t& previousBass, ChapterParts& parts)
    {
        const auto& f = scene.frame;
        const int32_t q = f.ticksPerQuarter;
        const int32_t beat = std::max (1, f.beat);
        for (size_t c = 0; c < chords.size(); ++c)
        {
            const auto& chord = chords[c];
            int32_t b = recipe.pedal ? chord.key : chord.chord.root;
            if (f.recipe == sadRecipe && c > 0 && ! chord.closing)
            {
                // A bass that falls by step where the chord allows it; the
                // closing chord stands on its root.
                int32_t highest = -1;
                for (int32_t pc : chord.chord.pitchClasses)
                {
                    const int32_t pitch = nearestPitchInPart (pc, previousBass - 2, 15);
                    if (pitch < previousBass)
                        highest = std::max (highest, pitch);
                }
                if (highest >= 0 && highest > previousBass - 5)
                    b = pitchClass (highest);
            }
            const int32_t length = chord.end - chord.start;
            for (size_t i = 0; i < recipe.bassParts.size(); ++i)
            {
                const int32_t part = recipe.bassParts[i];
                int32_t n;
                if (i == 0)
                {
                    n = nearestPitchInPart (b, previousBass < 1 ? 40 : previousBass, part);
                    previousBass = n;
                }
                else
                    n = nearestPitchInPart (b, partCentre (part) - 4, part);

                if (recipe.figure == 4)
                {
                    int32_t k = 0;
                    for (int64_t t = chord.start; t < chord.end; t += 2 * (int64_t) beat, ++k)
                        addPartNote (parts, part, k % 2 == 0 ? n : nearestPitchInPart (b + 7, n, part), (int32_t) t,
                                     beat / 2, 84);
                }
                else if (recipe.figure == 3 && f.recipe != 5)
                {
                    const int32_t step = std::max (1, q / 2);
                    const int32_t accent = std::max (1, 3 * q / 2);
                    for (int64_t t = chord.start; t < chord.end; t += step)
                        addPartNote (parts, part, n, (int32_t) t, q / 4, (t - chord.start) % accent == 0 ? 92 : 74);
                }
                else
                    addPartNote (parts, part, n, chord.start, length, 82);
            }
        }
    }

    void writePivots (const std::vector<std::vector<SceneChord>>& chords, const BarMap& barMap,
                      const std::vector<int32_t>& sceneFirstBars, int32_t q, ChapterParts& parts)
    {
        for (size_t i = 0; i + 1 < chords.size(); ++i)
        {
            if (chords[i].empty() || chords[i + 1].empty())
                continue;
            const auto& from = chords[i].back().chord;
            const auto& to = chords[i + 1].front().chord;
            int32_t pc = to.root;
            for (int32_t candidate : from.pitchClasses)
                if (contains (to.pitchClasses, candidate))
                {
                    pc = candidate;
                    break;
                }
            const int32_t boundary = barMap.barStart (sceneFirstBars[i + 1]);
            addPartNote (parts, pivotPart, nearestPitchInPart (pc, 64, pivotPart), boundary - q, 2 * q, 60);
        }
    }

    // The note of a part that holds the whole last bar (from at or before f
    // to e), or null.
    ScoreNote* noteHoldingLastBar (std::vector<ScoreNote>& notes, int32_t f, int32_t e)
    {
        for (auto& n : notes)
            if (n.start <= f && (int64_t) n.start + n.length >= e)
                return &n;
        return nullptr;
    }

} // namespace

// The closing chord sounds its whole triad: a pedal recipe's pads all
// land on the tonic, so a third or fifth no part holds in the last bar
// is taken, above the bass's tonic so the root stays lowest, by
//  1. the pad or later theme part whose note there doubles another one
//     and moves least to the tone (a held note is cut where the bar
//     begins, and the tone holds the bar);
//  2. else the first of those parts silent in the last bar, near the
//     middle of its range;
//  3. else the first of those parts holding the last bar, divided: it
//     adds the tone near its note.
// A move into the tone that forms parallel fifths or octaves with another
// part's move into the bar is taken only where no choice offers one clean:
// the steps above are tried with the tone's octave nearest the part's note
// (so an ending that was clean keeps its voicing), then with the tone's
// other octaves in the part's range, and only then whatever the move forms.
// A part moves from its last note before the bar, held to the bar line or
// let go before it (a bass repeating short notes lets each go early, and
// is still heard falling to the tonic), or from its note held across the
// bar line; a part with no note before the bar makes no move.
// The first theme part keeps the tonic it ends its line on.
void soundEveryClosingTone (const MoodPreset& recipe, const std::vector<int32_t>& closingTones, int32_t lowestBass,
                            int32_t f, int32_t e, ChapterParts& parts)
{
    if (closingTones.size() < 3)
        return;
    const int32_t melody = recipe.themeParts.empty() ? -1 : recipe.themeParts.front();
    std::vector<int32_t> voices;
    for (const auto* list : { &recipe.padParts, &recipe.themeParts })
        for (int32_t part : *list)
            if (part >= 0 && part < firstPercussionPart && part != choirPart && part != melody
                && ! contains (voices, part) && ! contains (recipe.bassParts, part))
                voices.push_back (part);

    const auto soundingCount = [&] (int32_t pc)
    {
        int32_t count = 0;
        for (int32_t part = 0; part < firstPercussionPart; ++part)
            for (const auto& n : parts[(size_t) part])
                if (n.start <= f && (int64_t) n.start + n.length >= e && pitchClass (n.pitch) == pc)
                    ++count;
        return count;
    };
    // The tone's pitches in the part's range above the bass, nearest target
    // first (the lower on a tie); only the first when other octaves are not
    // wanted.
    const auto placements = [&] (int32_t tone, int32_t target, int32_t part, bool otherOctaves)
    {
        std::vector<int32_t> pitches;
        const auto range = partRange (part);
        for (int32_t pitch = range.first; pitch <= range.second; ++pitch)
            if (pitchClass (pitch) == pitchClass (tone) && (lowestBass < 0 || pitch > lowestBass))
                pitches.push_back (pitch);
        std::stable_sort (pitches.begin(), pitches.end(),
                          [target] (int32_t a, int32_t b) { return std::abs (a - target) < std::abs (b - target); });
        if (! otherOctaves && pitches.size() > 1)
            pitches.resize (1);
        return pitches;
    };
    // The pitch of the last note a part strikes before the last bar, -1 for none.
    const auto pitchBefore = [&] (int32_t part)
    {
        const ScoreNote* latest = nullptr;
        for (const auto& n : parts[(size_t) part])
            if (n.start < f && (latest == nullptr || n.start >= latest->start))
                latest = &n;
        return latest != nullptr ? latest->pitch : -1;
    };
    // Whether a part moving from one pitch to another where the last bar
    // begins moves in parallel fifths or octaves with a note another part
    // strikes there (from that part's last note before).
    const auto movesInParallel = [&] (int32_t part, int32_t from, int32_t to)
    {
        if (from < 0)
            return false;
        for (int32_t other = 0; other < firstPercussionPart; ++other)
        {
            if (other == part)
                continue;
            const int32_t before = pitchBefore (other);
            if (before < 0)
                continue;
            for (const auto& n : parts[(size_t) other])
                if (n.start == f && isParallelPerfect (from, to, before, n.pitch))
                    return true;
        }
        return false;
    };
    const auto moveDoubledNote = [&] (int32_t tone, bool clean, bool otherOctaves)
    {
        int32_t bestPart = -1, bestPitch = 0, bestMove = 0;
        for (int32_t part : voices)
        {
            const auto* held = noteHoldingLastBar (parts[(size_t) part], f, e);
            if (held == nullptr || soundingCount (pitchClass (held->pitch)) < 2)
                continue;
            const int32_t from = held->start < f ? held->pitch : pitchBefore (part);
            for (int32_t pitch : placements (tone, held->pitch, part, otherOctaves))
            {
                if (clean && movesInParallel (part, from, pitch))
                    continue;
                if (bestPart < 0 || std::abs (pitch - held->pitch) < bestMove)
                {
                    bestPart = part;
                    bestPitch = pitch;
                    bestMove = std::abs (pitch - held->pitch);
                }
                break;
            }
        }
        if (bestPart < 0)
            return false;
        auto* held = noteHoldingLastBar (parts[(size_t) bestPart], f, e);
        if (held->start < f)
        {
            const int32_t velocity = held->velocity;
            held->length = f - held->start;
            addPartNote (parts, bestPart, bestPitch, f, e - f, velocity);
        }
        else
            held->pitch = bestPitch;
        return true;
    };
    const auto addToSilentPart = [&] (int32_t tone, bool clean, bool otherOctaves)
    {
        for (int32_t part : voices)
        {
            const auto& notes = parts[(size_t) part];
            if (std::any_of (notes.begin(), notes.end(), [f] (const ScoreNote& n) { return (int64_t) n.start + n.length > f; }))
                continue;
            for (int32_t pitch : placements (tone, partCentre (part), part, otherOctaves))
            {
                if (clean && movesInParallel (part, pitchBefore (part), pitch))
                    continue;
                addPartNote (parts, part, pitch, f, e - f, 70);
                return true;
            }
        }
        return false;
    };

    // The divided part's new note leaves from the note it holds across
    // the bar line, else from the part's pitch before the bar.
    const auto divide = [&] (int32_t tone, bool clean, bool otherOctaves)
    {
        for (int32_t part : voices)
            if (const auto* held = noteHoldingLastBar (parts[(size_t) part], f, e))
            {
                const int32_t from = held->start < f ? held->pitch : pitchBefore (part);
                const int32_t velocity = held->velocity;
                for (int32_t pitch : placements (tone, held->pitch, part, otherOctaves))
                {
                    if (clean && movesInParallel (part, from, pitch))
                        continue;
                    addPartNote (parts, part, pitch, f, e - f, velocity);
                    return true;
                }
            }
        return false;
    };
    const auto sound = [&] (int32_t tone, bool clean, bool otherOctaves)
    {
        return moveDoubledNote (tone, clean, otherOctaves) || addToSilentPart (tone, clean, otherOctaves)
               || divide (tone, clean, otherOctaves);
    };

    for (size_t t = 1; t < closingTones.size(); ++t)
    {
        const int32_t tone = closingTones[t];
        if (soundingCount (tone) == 0 && ! sound (tone, true, false) && ! sound (tone, true, true)
            && ! addToSilentPart (tone, false, false) && ! moveDoubledNote (tone, false, false))
            divide (tone, false, false);
    }
}

namespace
{
    void writeFinalBar (const BarMap& barMap, const MoodPreset& recipe, int32_t key,
                        const std::vector<int32_t>& closingTones, ChapterParts& parts)
    {
        if (barMap.barCount() == 0)
            return;
        const int32_t f = barMap.barStart (barMap.barCount() - 1);
        const int32_t e = barMap.totalTicks();
        for (size_t part = 0; part < parts.size(); ++part)
        {
            const bool held = contains (recipe.padParts, (int32_t) part) || contains (recipe.bassParts, (int32_t) part);
            auto& notes = parts[part];
            notes.erase (std::remove_if (notes.begin(), notes.end(), [&] (const ScoreNote& n) {
                             return n.start >= f && ! (held && n.length >= e - f - 1);
                         }), notes.end());
            for (auto& n : notes)
            {
                if ((int64_t) n.start + n.length > e)
                    n.length = e - n.start;
                // The closing chord holds only its own tones: a held note
                // off the tonic triad (a Phrygian pedal's minor second)
                // ends where the last bar begins.
                if ((int32_t) part < firstPercussionPart && ! closingTones.empty() && (int64_t) n.start + n.length > f
                    && ! contains (closingTones, pitchClass (n.pitch)))
                    n.length = f - n.start;
            }
            notes.erase (std::remove_if (notes.begin(), notes.end(), [] (const ScoreNote& n) { return n.length < 1; }),
                         notes.end());
        }
        for (int32_t part : recipe.bassParts)
        {
            if (part < 0 || part >= (int32_t) parts.size())
                continue;
            // The bass holds the tonic through the last bar: another chord
            // tone there (a falling bass's third or fifth) would leave the
            // closing chord inverted. Such notes end where the bar begins.
            auto& notes = parts[(size_t) part];
            for (auto& n : notes)
                if (pitchClass (n.pitch) != key && n.start < f && (int64_t) n.start + n.length > f)
                    n.length = f - n.start;
            notes.erase (std::remove_if (notes.begin(), notes.end(), [&] (const ScoreNote& n) {
                             return n.length < 1 || (n.start >= f && pitchClass (n.pitch) != key);
                         }), notes.end());
            if (std::none_of (notes.begin(), notes.end(), [f] (const ScoreNote& n) { return n.start == f; }))
                addPartNote (parts, part, nearestPitchInPart (key, 40, part), f, e - f, 80);
        }
        // Nothing sounds under the bass's tonic in the last bar but the
        // tonic: a lower chord tone of another part would invert the chord.
        int32_t lowestBass = -1;
        for (int32_t part : recipe.bassParts)
            if (part >= 0 && part < (int32_t) parts.size())
                for (const auto& n : parts[(size_t) part])
                    if (n.start <= f && (int64_t) n.start + n.length > f && (lowestBass < 0 || n.pitch < lowestBass))
                        lowestBass = n.pitch;
        for (int32_t part = 0; lowestBass >= 0 && part < firstPercussionPart; ++part)
        {
            if (contains (recipe.bassParts, part))
                continue;
            auto& notes = parts[(size_t) part];
            const auto range = partRange (part);
            for (auto& n : notes)
            {
                if (n.pitch >= lowestBass || pitchClass (n.pitch) == key || (int64_t) n.start + n.length <= f)
                    continue;
                if (n.start < f)
                    n.length = f - n.start;
                else
                {
                    while (n.pitch < lowestBass)
                        n.pitch += 12;
                    if (n.pitch > range.second)
                        n.length = 0;
                }
            }
            notes.erase (std::remove_if (notes.begin(), notes.end(), [] (const ScoreNote& n) { return n.length < 1; }),
                         notes.end());
        }
        if (! recipe.themeParts.empty())
        {
            const int32_t part = recipe.themeParts.front();
            addPartNote (parts, part, nearestPitchInPart (key, partCentre (part), part), f, e - f, 84);
        }
        for (int32_t part : recipe.padParts)
        {
            if (part == choirPart)
                continue;
            const auto& notes = parts[(size_t) part];
            if (std::none_of (notes.begin(), notes.end(), [f, e] (const ScoreNote& n) {
                    return n.start <= f && (int64_t) n.start + n.length >= e;
                }))
                addPartNote (parts, part, nearestPitchInPart (key, partCentre (part), part), f, e - f, 70);
        }
        soundEveryClosingTone (recipe, closingTones, lowestBass, f, e, parts);
    }
}

ChapterScore writeChapterScore (const ChapterPlan& plan, const std::vector<SceneScoreInput>& scenes,
                                const ThemeNotes& baseMelody, int32_t tonic, int32_t themeScale,
                                int32_t ticksPerQuarter, int32_t seed, const PercussionMap& percussion)
{
    (void) themeScale; // themes are read in the major scale their motifs count degrees in
    ChapterScore score;
    score.parts.assign ((size_t) numParts, {});
    const auto& sections = plan.form.sections;
    if (sections.empty() || scenes.size() != sections.size())
        return score;

    const int32_t q = ticksPerQuarter < 1 ? 480 : ticksPerQuarter;
    const size_t sceneCount = scenes.size();
    score.roles.assign ((size_t) numParts, std::vector<int32_t> (sceneCount, 1));
    score.motifKinds.assign (sceneCount, {});
    for (size_t i = 0; i < sceneCount; ++i)
    {
        const auto& recipe = moodPresetAt (scenes[i].recipeIndex);
        for (int32_t part : recipe.padParts)
            if (part >= 0 && part < numParts)
                score.roles[(size_t) part][i] = 0;
        for (int32_t part : recipe.themeParts)
            if (part >= 0 && part < numParts)
                score.roles[(size_t) part][i] = 2;
    }

    PercussionMap map {};
    sanitizePercussionMap (percussion, map);
    std::mt19937 random (static_cast<uint32_t> (seed));
    const BarMap barMap = buildBarMap (plan.form, q, 4, 4);
    StatementCounts counts;
    int32_t previousBass = 40;
    std::vector<std::vector<SceneChord>> chordsByScene;
    std::vector<int32_t> firstBars;

    int32_t firstBar = 0;
    for (size_t i = 0; i < sceneCount; ++i)
    {
        const auto& section = sections[i];
        const auto& input = scenes[i];
        const auto& recipe = moodPresetAt (input.recipeIndex);
        const int32_t bars = std::max (1, section.bars);

        SceneLayout scene;
        scene.bars = &barMap;
        scene.firstBar = firstBar;
        auto& f = scene.frame;
        f.start = barMap.barStart (firstBar);
        f.end = barMap.barStart (firstBar + bars);
        f.bars = bars;
        f.ticksPerBar = std::max (1, barMap.barLength (firstBar));
        f.numerator = section.timeNumerator < 1 ? 4 : section.timeNumerator;
        const int32_t denominator = section.timeDenominator < 1 ? 4 : section.timeDenominator;
        f.beat = std::max (1, 4 * q / denominator);
        f.ticksPerQuarter = q;
        f.tension = std::clamp (input.tension, 0.0, 1.0);
        f.key = pitchClass (input.keyPitchClass);
        f.tonic = pitchClass (tonic);
        f.scale = scaleIntervals (input.scale);
        f.recipe = std::clamp (input.recipeIndex, 0, moodPresetCount - 1);
        f.lastScene = i + 1 == sceneCount;
        const uint32_t draw = random();

        auto chords = sceneChords (scene, recipe, draw);
        if (f.key != f.tonic && ! chords.empty() && chords.back().closing)
            score.homecoming = f.homecoming = chords.back().start;
        for (const auto& chord : chords)
        {
            const auto& pcs = chord.chord.pitchClasses;
            const bool diminished = chord.chord.minor && pcs.size() >= 3 && pitchClass (pcs[2] - pcs[0]) == 6;
            score.chords.push_back ({ chord.chord.root, chord.chord.minor, false, false, chord.start,
                                      chord.end - chord.start, diminished });
        }
        writePads (scene, recipe, chords, score.parts);
        writeBass (scene, recipe, chords, previousBass, score.parts);
        writeAccompaniment (scene, recipe, chords, score.parts);
        writeThemeStatements (f, input.leadTheme, input.otherThemeList, baseMelody, counts, score.parts,
                              score.motifKinds[i]);
        writePlaceTheme (f, input.placeTheme, counts, score.parts, score.motifKinds[i]);
        const bool hasNext = i + 1 < sceneCount;
        writeScenePercussion (scene, map, hasNext ? std::clamp (scenes[i + 1].tension, 0.0, 1.0) : 0.0,
                              hasNext ? scenes[i + 1].recipeIndex : -1, score.parts);

        chordsByScene.push_back (std::move (chords));
        firstBars.push_back (firstBar);
        firstBar += bars;
    }

    writePivots (chordsByScene, barMap, firstBars, q, score.parts);
    // The closing chord is in the chapter tonic even after a climax lift.
    std::vector<int32_t> closingTones;
    if (! chordsByScene.empty() && ! chordsByScene.back().empty() && chordsByScene.back().back().closing)
        for (const int32_t pc : chordsByScene.back().back().chord.pitchClasses)
            closingTones.push_back (pitchClass (pc));
    writeFinalBar (barMap, moodPresetAt (scenes.back().recipeIndex), pitchClass (tonic), closingTones, score.parts);
    for (auto& notes : score.parts)
        std::stable_sort (notes.begin(), notes.end(), [] (const ScoreNote& a, const ScoreNote& b) { return a.start < b.start; });
    return score;
}

} // namespace corvel

