/*
 * Turns a theme into scale-step motif notes, picks a variation for each later statement of it, and
 * rebuilds the notes under that variation. themeToMotif maps each pitch to a major-scale degree
 * from the tonic plus a chromatic remainder. chooseMotifTransform picks from the recipe's list in
 * motifTransformsFor, with the theme's themeHash and the statement count choosing where the search
 * starts. applyMotifTransform then applies sequence, inversion, transposition, time scaling and
 * delay in that order.
 */
#include "book/Motifs.h"

#include "engine/Arithmetic.h"

#include <algorithm>
#include <array>

namespace corvel
{

namespace
{
    // Semitone offsets of the seven major-scale degrees, used to fold a pitch into a degree plus a
    // chroma.
    constexpr std::array<int32_t, 7> majorSteps { 0, 2, 4, 5, 7, 9, 11 };

    // Values follow the order of the names in motifTransformName and are stored in
    // MotifTransform::kind.
    enum Kind : int32_t { expuesto = 0, transpuesto, invertido, aumentado, disminuido, enSecuencia, desplazado, vuelve };

    MotifTransform transposed (int32_t steps) { MotifTransform t; t.kind = transpuesto; t.transpose = steps; return t; }
    MotifTransform inverted (int32_t steps = 0) { MotifTransform t; t.kind = invertido; t.transpose = steps; t.invert = true; return t; }
    MotifTransform augmented() { MotifTransform t; t.kind = aumentado; t.timeFactor = 2.0; return t; }
    MotifTransform diminished() { MotifTransform t; t.kind = disminuido; t.timeFactor = 0.5; return t; }
    MotifTransform sequence (int32_t step, double factor = 1.0)
    {
        MotifTransform t; t.kind = enSecuencia; t.sequenceStep = step; t.timeFactor = factor; return t;
    }
    MotifTransform displaced() { MotifTransform t; t.kind = desplazado; t.delay = 1; return t; }

    // The latest end tick among the first count notes, capped at the vector's size; 0 when there
    // are none.
    int32_t latestEnd (const std::vector<MotifNote>& notes, size_t count)
    {
        int32_t end = 0;
        for (size_t i = 0; i < count && i < notes.size(); ++i)
            end = std::max (end, notes[i].start + notes[i].length);
        return end;
    }
}

std::string motifTransformName (int32_t kind)
{
    static const char* const names[] { "expuesto", "transpuesto", "invertido", "aumentado",
                                       "disminuido", "en secuencia", "desplazado", "vuelve" };
    return kind >= 0 && kind < 8 ? names[kind] : "";
}

std::vector<MotifTransform> motifTransformsFor (int32_t recipe)
{
    switch (recipe)
    {
        // Recipes that share a list; default also covers any index outside 0..11.
        case 0: case 7: case 10:
            return { transposed (2), augmented(), inverted (2), sequence (-1), transposed (-1) };
        case 1:
            return { sequence (-1), inverted(), augmented(), transposed (-2) };
        case 2:
            return { displaced(), sequence (-1), inverted(), augmented() };
        case 3: case 4:
            return { sequence (1), diminished(), displaced(), transposed (1), sequence (1, 0.5) };
        case 5: case 8: case 11:
            return { transposed (4), sequence (1), augmented(), inverted (2) };
        case 6:
            return { inverted(), sequence (-1), inverted (-1), displaced() };
        case 9:
            return { diminished(), displaced(), inverted(), transposed (1) };
        default:
            return { transposed (1), inverted(), sequence (1), displaced(), augmented() };
    }
}

std::vector<MotifNote> themeToMotif (const ThemeNotes& theme, int32_t tonic, int32_t phrasing, int32_t ticksPerQuarter)
{
    const int32_t q = ticksPerQuarter > 0 ? ticksPerQuarter : 480;
    std::vector<MotifNote> motif;
    for (const auto& note : theme)
    {
        if (phrasing == 3 && motif.size() >= 3)
            break;
        if (phrasing == 2 && note.start >= 4 * q)
            break;
        // Example with tonic 60 and pitch 75: d 15, octave 1, r 3; degree 1 (2 semitones) is the
        // highest step not above 3, so the note becomes degree 8 with chroma 1.
        const int32_t d = note.pitch - tonic;
        const int32_t octave = floorDiv (d, 12);
        const int32_t r = d - 12 * octave;
        int32_t j = 0;
        for (int32_t k = 0; k < 7; ++k)
            if (majorSteps[(size_t) k] <= r)
                j = k;
        motif.push_back ({ j + 7 * octave, r - majorSteps[(size_t) j], note.start, note.length });
    }
    return motif;
}

MotifTransform chooseMotifTransform (int32_t recipe, int32_t count, bool noRoom, double tension, uint32_t hash,
                                     int32_t previousKind)
{
    // The first statement and negative counts get a default transform: kind 0 ("expuesto") with
    // nothing changed.
    if (count <= 0)
        return {};
    // With no room for a variation, a restatement is a plain return, stretched to double time for
    // recipes 0, 1, 7 and 10 or when tension is below 0.3.
    if (noRoom && count >= 2)
    {
        MotifTransform t;
        t.kind = vuelve;
        const bool broad = recipe == 0 || recipe == 1 || recipe == 7 || recipe == 10 || tension < 0.3;
        t.timeFactor = broad ? 2.0 : 1.0;
        return t;
    }
    // Statements 1, 5, 9 and so on get a rising sequence under high tension, or augmentation under
    // low tension, unless the previous statement was already of that kind.
    if (tension > 0.7 && count % 4 == 1 && previousKind != enSecuencia && recipe != 1 && recipe != 6)
        return sequence (1);
    if (tension < 0.2 && count % 4 == 1 && previousKind != aumentado)
        return augmented();

    const auto list = motifTransformsFor (recipe);
    const auto n = (int32_t) list.size();
    // 64-bit sum so a count near the int32 limit cannot overflow. Example: count 3, hash % 7 = 5,
    // five candidates: the search starts at (2 + 5) % 5 = 2.
    const int32_t first = (int32_t) (((int64_t) count - 1 + (int64_t) (hash % 7u)) % n);
    for (int32_t step = 0; step < n; ++step)
    {
        const auto& candidate = list[(size_t) ((first + step) % n)];
        if (candidate.kind != previousKind)
            return candidate;
    }
    // Reached only when every candidate has previousKind's kind.
    return list[(size_t) first];
}

std::vector<MotifNote> applyMotifTransform (const std::vector<MotifNote>& motif, const MotifTransform& transform,
                                            int32_t ticksPerQuarter)
{
    const int32_t q = ticksPerQuarter > 0 ? ticksPerQuarter : 480;
    auto notes = motif;
    if (notes.empty())
        return notes;
    // Stable sort keeps notes with equal starts in their given order; the motif is then shifted so
    // its first note starts at tick 0.
    std::stable_sort (notes.begin(), notes.end(), [] (const MotifNote& a, const MotifNote& b) { return a.start < b.start; });
    const int32_t origin = notes.front().start;
    for (auto& n : notes)
        n.start -= origin;

    if (transform.sequenceStep != 0)
    {
        const double half = latestEnd (notes, notes.size()) / 2.0;
        const auto early = (int32_t) std::count_if (notes.begin(), notes.end(),
                                                    [half] (const MotifNote& n) { return n.start < half; });
        // The head is the notes starting in the first half of the motif's span, kept to 2..4 notes
        // but never more than the motif has, so a one-note motif repeats its single note.
        const auto headCount = (size_t) std::min (std::clamp (early, 2, 4), (int32_t) notes.size());
        // The head repeats every whole number of quarter notes.
        const int32_t headEnd = latestEnd (notes, headCount);
        // Example at 480 ticks: a head ending at 1100 rounds up to a period of 1440, and three
        // copies start at 0, 1440 and 2880, each sequenceStep degrees above the one before.
        const int32_t period = std::max (q, (headEnd + q - 1) / q * q);
        std::vector<MotifNote> repeated;
        for (int32_t copy = 0; copy < 3; ++copy)
            for (size_t i = 0; i < headCount; ++i)
            {
                auto n = notes[i];
                n.degree += copy * transform.sequenceStep;
                n.start += copy * period;
                repeated.push_back (n);
            }
        // The last note of the third copy is held twice as long.
        repeated.back().length *= 2;
        notes = std::move (repeated);
    }

    if (transform.invert)
    {
        // The axis is the earliest note after sorting and sequencing. Degrees are mirrored around
        // it and chroma negated, so with axis 2 a degree 4 becomes 0.
        const int32_t axis = notes.front().degree;
        for (auto& n : notes)
        {
            n.degree = 2 * axis - n.degree;
            n.chroma = -n.chroma;
        }
    }

    // Transposition comes after inversion, so inverted(2) mirrors first and then moves the result
    // two steps up.
    for (auto& n : notes)
        n.degree += transform.transpose;

    if (transform.timeFactor != 1.0)
        for (auto& n : notes)
        {
            // Example: factor 0.5 turns start 240 into 120; lengths never fall below q / 8, which
            // is 60 ticks at 480.
            n.start = roundHalfAway (n.start * transform.timeFactor);
            n.length = std::max (q / 8, roundHalfAway (n.length * transform.timeFactor));
        }

    if (transform.delay != 0)
    {
        // The delay counts half beats: a delay of 1 at 480 ticks shifts every note by 240.
        const int32_t shift = roundHalfAway (q * transform.delay / 2.0);
        for (auto& n : notes)
            n.start += shift;
    }
    return notes;
}

uint32_t themeHash (const ThemeNotes& theme) noexcept
{
    // Uses the FNV 32-bit offset basis and prime, but mixes in one word per note (pitch times 131
    // plus start) rather than one byte at a time, so both note order and timing change the hash.
    uint32_t hash = 0x811c9dc5u;
    for (const auto& note : theme)
    {
        hash ^= (uint32_t) note.pitch * 131u + (uint32_t) note.start;
        hash *= 16777619u;
    }
    return hash;
}

} // namespace corvel
