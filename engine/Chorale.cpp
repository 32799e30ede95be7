#include "engine/Chorale.h"

#include "engine/Arithmetic.h"
#include "engine/PitchPlacement.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

namespace
{
    bool isPerfectInterval (int32_t x, int32_t y) noexcept
    {
        const int32_t reduced = std::abs (x - y) % 12;
        return reduced == 0 || reduced == 7;
    }

    constexpr int32_t lowestUpperVoice = 55;
    constexpr int32_t highestUpperVoice = 74;
    constexpr int32_t lowestTenor = 48;
    constexpr int32_t highestTenor = 67;
    constexpr int32_t lowestBass = 40;
    constexpr int32_t highestBass = 62;

    ChoraleVoices openingVoicing (int32_t soprano, int32_t ceiling, int32_t third, int32_t fifth, int32_t root)
    {
        ChoraleVoices v;
        v.soprano = soprano;
        v.alto = placeUpperVoice (third, std::min (ceiling, 67), ceiling);
        const int32_t tenorTop = std::min (v.alto - 1, highestTenor);
        v.tenor = std::max (lowestTenor, std::min (tenorTop, nearestPitchOrLow (fifth, 60, lowestTenor, tenorTop)));
        const int32_t bassTop = std::min (v.tenor - 1, highestBass);
        v.bass = std::max (lowestBass, std::min (bassTop, nearestPitchOrLow (root, 50, lowestBass, bassTop)));
        return v;
    }

    ChoraleVoices fallbackVoicing (int32_t soprano, int32_t ceiling, int32_t third, int32_t fifth, int32_t root)
    {
        ChoraleVoices v;
        v.soprano = soprano;
        v.alto = placeUpperVoice (third, 65, ceiling);
        v.tenor = std::max (lowestTenor, std::min (v.alto - 1, nearestPitchOrLow (fifth, 58, lowestTenor, highestTenor)));
        v.bass = std::max (lowestBass, std::min (v.tenor - 1, nearestPitchOrLow (root, 48, lowestBass, highestBass)));
        return v;
    }

    struct VoiceCandidates
    {
        std::vector<int32_t> altos, tenors, basses;
    };

    // Every pitch in lo..hi of the first count tones, ascending; rootAndFifth
    // keeps only the first and third of them.
    std::vector<int32_t> tonesInRange (const int32_t* tones, int count, int32_t lo, int32_t hi, bool rootAndFifth = false)
    {
        std::vector<int32_t> pitches;
        for (int32_t pitch = lo; pitch <= hi; ++pitch)
            for (int i = 0; i < count; ++i)
                if ((! rootAndFifth || i == 0 || i == 2) && floorMod (pitch, 12) == floorMod (tones[i], 12))
                {
                    pitches.push_back (pitch);
                    break;
                }
        return pitches;
    }

    // Parallel fifths or octaves of each of the six voice pairs from p to v,
    // the outer pair (soprano and bass) last.
    std::array<bool, 6> parallelPairs (const ChoraleVoices& p, const ChoraleVoices& v) noexcept
    {
        return { isParallelPerfect (p.soprano, v.soprano, p.alto, v.alto),
                 isParallelPerfect (p.soprano, v.soprano, p.tenor, v.tenor),
                 isParallelPerfect (p.alto, v.alto, p.tenor, v.tenor),
                 isParallelPerfect (p.alto, v.alto, p.bass, v.bass),
                 isParallelPerfect (p.tenor, v.tenor, p.bass, v.bass),
                 isParallelPerfect (p.soprano, v.soprano, p.bass, v.bass) };
    }

    bool movesInParallel (const ChoraleVoices& p, const ChoraleVoices& v) noexcept
    {
        const auto pairs = parallelPairs (p, v);
        return std::find (pairs.begin(), pairs.end(), true) != pairs.end();
    }

    enum class Barred { none, outerPair, everyPair };

    // The ordered combination (tenor below alto, alto at most the soprano,
    // bass below tenor) of least cost: movement of the three voices, 8 for a
    // leap above a fourth in alto or tenor, 6 for a third doubled by soprano
    // and alto, 50 for each of the six voice pairs moving in parallel perfect
    // intervals. Ties keep the earlier combination (alto outermost, then
    // tenor, then bass).
    // Barred combinations are left out: those whose bass moves in parallel
    // with the soprano, or those with any pair of voices moving in parallel.
    std::optional<ChoraleVoices> cheapestVoicing (const ChoraleVoices& p, int32_t soprano, int32_t third,
                                                  const VoiceCandidates& c, Barred barred)
    {
        constexpr int32_t parallelCost = 50;
        int32_t bestScore = std::numeric_limits<int32_t>::max();
        std::optional<ChoraleVoices> best;
        for (const int32_t a : c.altos)
            for (const int32_t n : c.tenors)
                for (const int32_t m : c.basses)
                {
                    if (! (n < a && a <= soprano && m < n))
                        continue;
                    const ChoraleVoices v { soprano, a, n, m };
                    const auto parallels = parallelPairs (p, v);
                    if ((barred == Barred::outerPair && parallels.back())
                        || (barred == Barred::everyPair && movesInParallel (p, v)))
                        continue;
                    int32_t score = std::abs (a - p.alto) + std::abs (n - p.tenor) + std::abs (m - p.bass);
                    if (std::abs (a - p.alto) > 5 || std::abs (n - p.tenor) > 5)
                        score += 8;
                    if (floorMod (a, 12) == third && floorMod (soprano, 12) == third)
                        score += 6; // doubled third
                    for (const bool parallel : parallels)
                        score += parallel ? parallelCost : 0;
                    if (score < bestScore)
                    {
                        bestScore = score;
                        best = v;
                    }
                }
        return best;
    }
}

bool isParallelPerfect (int32_t a, int32_t b, int32_t c, int32_t d) noexcept
{
    if (a == b || c == d)
        return false;
    const bool sameWay = (a < b && c < d) || (a > b && c > d);
    return sameWay && isPerfectInterval (a, c) && isPerfectInterval (b, d);
}

int32_t choraleSoprano (const GuideOverlap& guide, int32_t start, int32_t length)
{
    const auto first = guide.firstStartingIn (start, static_cast<int64_t> (start) + length);
    return first >= 0 ? guide.notes()[static_cast<size_t> (first)].pitch : 72;
}

int32_t choraleSoprano (const std::vector<ScoreNote>& guide, int32_t start, int32_t length)
{
    return choraleSoprano (GuideOverlap (guide), start, length);
}

bool obeysChoraleRules (const std::optional<ChoraleVoices>& previous, const ChoraleVoices& v, int32_t root) noexcept
{
    const int32_t bassClass = floorMod (v.bass, 12);
    const int32_t r = floorMod (root, 12);
    const bool ordered = v.bass < v.tenor && v.tenor < v.alto && v.alto <= v.soprano;
    const bool bassOnRootOrFifth = bassClass == r || bassClass == (r + 7) % 12;
    const bool outerParallel = previous && isParallelPerfect (previous->soprano, v.soprano, previous->bass, v.bass);
    return ordered && bassOnRootOrFifth && ! outerParallel;
}

ChoraleVoices voiceChoraleChord (const std::optional<ChoraleVoices>& previous, int32_t soprano,
                                 int32_t root, int32_t third, int32_t fifth, int32_t seventh)
{
    const int32_t ceiling = std::min (soprano - 1, highestUpperVoice);
    // A chord without its seventh flag is a plain triad: no voice takes the seventh.
    const int32_t tones[] = { root, third, fifth, seventh };
    const int toneCount = seventh >= 0 ? 4 : 3;

    ChoraleVoices chosen;
    if (! previous)
    {
        chosen = openingVoicing (soprano, ceiling, third, fifth, root);
    }
    else
    {
        const ChoraleVoices& p = *previous;
        VoiceCandidates candidates;
        for (int i = 0; i < toneCount; ++i)
        {
            const int32_t tone = tones[i];
            candidates.altos.push_back (placeUpperVoice (tone, p.alto, ceiling));
            candidates.tenors.push_back (nearestPitchOrLow (tone, p.tenor, lowestTenor, highestTenor));
        }
        candidates.basses = { nearestPitchOrLow (root, p.bass, lowestBass, highestBass),
                              nearestPitchOrLow ((root + 7) % 12, p.bass, lowestBass, highestBass) };
        chosen = cheapestVoicing (p, soprano, third, candidates, Barred::none)
                     .value_or (fallbackVoicing (soprano, ceiling, third, fifth, root));
    }

    // A placement clamped into its range can land off the chord (a seventh
    // the chord does not ask for, or a tone outside it).
    const auto isTone = [&] (int32_t pitch) {
        for (int i = 0; i < toneCount; ++i)
            if (floorMod (pitch, 12) == floorMod (tones[i], 12))
                return true;
        return false;
    };
    const bool onChord = isTone (chosen.alto) && isTone (chosen.tenor) && isTone (chosen.bass);

    if (! obeysChoraleRules (previous, chosen, root) || ! onChord)
    {
        // The nearest chord tones (or the opening or fallback voicing) break
        // a rule of the chorale: look again over every chord tone of each
        // voice's range (root and fifth for the bass), led from the previous
        // chord (the first chord from its own voicing), and take the cheapest
        // ordered voicing without outer parallels, if there is one.
        const VoiceCandidates everyPlace { tonesInRange (tones, toneCount, lowestUpperVoice, ceiling),
                                           tonesInRange (tones, toneCount, lowestTenor, highestTenor),
                                           tonesInRange (tones, 3, lowestBass, highestBass, true) };
        if (const auto wider = cheapestVoicing (previous.value_or (chosen), soprano, third, everyPlace, Barred::outerPair))
            chosen = *wider;
        else if (! onChord)
            if (const auto withParallels = cheapestVoicing (previous.value_or (chosen), soprano, third, everyPlace, Barred::none))
                chosen = *withParallels; // chord tones first, even where the outer voices cannot part
    }

    // No two voices move in parallel fifths or octaves wherever a voicing
    // over every chord tone of the ranges avoids them all: the nearest tones'
    // penalty alone leaves them where every near combination has one. The
    // alto may rise to the soprano's unison (the ordering allows it) only
    // where nothing below the soprano is clean: a soprano that drops low
    // under a high alto (a section coming home) can leave the alto a single
    // chord tone beneath it, which moves in parallel with either bass.
    if (previous && movesInParallel (*previous, chosen))
    {
        const auto tenors = tonesInRange (tones, toneCount, lowestTenor, highestTenor);
        const auto basses = tonesInRange (tones, 3, lowestBass, highestBass, true);
        for (const int32_t altoTop : { ceiling, std::min (soprano, highestUpperVoice) })
        {
            const VoiceCandidates everyPlace { tonesInRange (tones, toneCount, lowestUpperVoice, altoTop), tenors, basses };
            if (const auto clean = cheapestVoicing (*previous, soprano, third, everyPlace, Barred::everyPair))
            {
                chosen = *clean;
                break;
            }
        }
    }
    return chosen;
}

void writeChorale (PartNoteLists& parts, const ChordFrame& c, const GuideOverlap& guide,
                   std::optional<ChoraleVoices>& previous)
{
    using namespace arrangedPart;
    const int32_t soprano = choraleSoprano (guide, c.start, c.length);
    const ChoraleVoices v = voiceChoraleChord (previous, soprano, c.root, c.third, c.fifth, c.hasSeventh ? c.seventh : -1);
    addArrangedNote (parts, violinsI, v.soprano, c.start, c.length, 88);
    addArrangedNote (parts, violinsII, v.alto, c.start, c.length, 85);
    addArrangedNote (parts, violas, v.tenor, c.start, c.length, 85);
    addArrangedNote (parts, cellos, v.bass, c.start, c.length, 90);
    addArrangedNote (parts, basses, std::max (v.bass - 12, 28), c.start, c.length, 95);
    previous = v;
}

std::optional<ChoraleVoices> voiceChoraleCadence (const std::optional<ChoraleVoices>& previous, int32_t soprano,
                                                  int32_t root, int32_t third, int32_t fifth)
{
    const int32_t ceiling = std::min (soprano - 1, highestUpperVoice);
    const int32_t tones[] = { root, third, fifth };
    const auto altos = tonesInRange (tones, 3, lowestUpperVoice, ceiling);
    const auto tenors = tonesInRange (tones, 3, lowestTenor, highestTenor);
    const auto basses = tonesInRange (tones, 1, lowestBass, highestBass);
    const int32_t r = floorMod (root, 12), t = floorMod (third, 12);

    // Cost: movement from the chord before (none for a lone chord), a leap
    // above a fourth in alto or tenor, a chord without its third; parallel
    // perfect intervals of any pair only when nothing else is left, outer
    // parallels last of all.
    std::optional<ChoraleVoices> best;
    int64_t bestCost = std::numeric_limits<int64_t>::max();
    for (const int32_t a : altos)
        for (const int32_t n : tenors)
            for (const int32_t m : basses)
            {
                if (! (m < n && n < a && a < soprano) || floorMod (m, 12) != r)
                    continue;
                int64_t cost = 0;
                if (previous)
                {
                    const auto& p = *previous;
                    cost += std::abs (a - p.alto) + std::abs (n - p.tenor) + std::abs (m - p.bass);
                    if (std::abs (a - p.alto) > 5 || std::abs (n - p.tenor) > 5)
                        cost += 8;
                    // Parallels of the outer voices weigh most, those of
                    // any other pair next: each above any movement.
                    const auto parallels = parallelPairs (p, ChoraleVoices { soprano, a, n, m });
                    for (size_t k = 0; k + 1 < parallels.size(); ++k)
                        cost += parallels[k] ? 5000 : 0;
                    if (parallels.back())
                        cost += 100000;
                }
                if (floorMod (soprano, 12) != t && floorMod (a, 12) != t && floorMod (n, 12) != t)
                    cost += 30; // the closing chord wants its third
                if (cost < bestCost)
                {
                    bestCost = cost;
                    best = ChoraleVoices { soprano, a, n, m };
                }
            }
    return best;
}
