/*
 * Builds the musical themes of characters and places and writes them into a scene's parts.
 * createTheme seeds a melody generator with the FNV-1a hash of the folded name, so a name always
 * maps to the same melody, which is then shifted toward the tonic. ThemeStore caches those
 * melodies by folded name. writeThemeStatements steps through a scene frame from its start to a
 * limit, turning each theme into a motif, picking a transform and writing its notes.
 * writePlaceTheme states one place theme at half speed in a free part. Both read and bump the
 * shared StatementCounts and append each transform kind, so the counts later scenes see depend on
 * the earlier calls.
 */
#include "book/ChapterThemes.h"

#include "book/MoodPresets.h"
#include "book/TextHelpers.h"
#include "engine/Arithmetic.h"
#include "engine/MelodyGenerator.h"
#include "language/Fnv1a.h"

#include <algorithm>
#include <cmath>

namespace corvel
{

namespace
{
    constexpr int32_t themeVelocity = 96;
    constexpr int32_t piccoloPart = 19;
    constexpr int32_t placeVelocity = 70;

    // Tick at which the last note ends, 0 when there are no notes; for example notes at (0, len
    // 480) and (240, len 960) give 1200.
    int32_t latestEnd (const ThemeNotes& notes)
    {
        int32_t end = 0;
        for (const auto& n : notes)
            end = std::max (end, n.start + n.length);
        return end;
    }

    int32_t latestEnd (const std::vector<MotifNote>& notes)
    {
        int32_t end = 0;
        for (const auto& n : notes)
            end = std::max (end, n.start + n.length);
        return end;
    }

    /** Whole 4/4 bars a span of ticks covers, at least one. */
    int32_t wholeBars (int32_t ticks, int32_t q)
    {
        // The max guards against a zero quarter length; with q = 480 a bar is 1920, so 1921 ticks
        // round up to 2 bars and 0 ticks still give 1.
        const int32_t bar = std::max (1, 4 * q);
        return std::max (1, (ticks + bar - 1) / bar);
    }

    bool contains (const std::vector<int32_t>& list, int32_t value)
    {
        return std::find (list.begin(), list.end(), value) != list.end();
    }

    // floorMod picks the scale step and floorDiv adds octaves, so with a 7-note scale degree -1 is
    // scale[6] one octave down; with an empty scale every 7 degrees count as an octave and only
    // chroma adds within it. The villain variant lowers the second degree by a semitone.
    int32_t motifPitch (const SceneFrame& frame, const MotifNote& note, bool villain)
    {
        const auto n = (int32_t) frame.scale.size();
        if (n == 0)
            return frame.key + 12 * floorDiv (note.degree, 7) + note.chroma;
        int32_t pitch = frame.key + frame.scale[(size_t) floorMod (note.degree, n)] + 12 * floorDiv (note.degree, n)
                      + note.chroma;
        if (villain && floorMod (note.degree, 7) == 1)
            --pitch;
        return pitch;
    }

    // A note already placed at an absolute tick of the score.
    struct Placed
    {
        int32_t pitch, start, length;
    };

    /** Pitch shift in octaves that brings the notes' mean near a target. */
    int32_t octaveShift (const std::vector<Placed>& notes, double target)
    {
        // Empty input gives no shift; a mean of 60 against a target of 74 gives 14 / 12 ≈ 1.17,
        // which rounds to 1 octave.
        if (notes.empty())
            return 0;
        double sum = 0;
        for (const auto& n : notes)
            sum += n.pitch;
        return roundHalfAway ((target - sum / (double) notes.size()) / 12.0);
    }

    int32_t gapAfter (int32_t phrasing, int32_t span, int32_t bar)
    {
        // Silence after a statement, by phrasing: 2 pads the statement out to two bars (span 1920
        // with bar 1920 leaves a 1920 gap, and longer spans get none), 3 always adds two bars, 4
        // adds one bar.
        switch (phrasing)
        {
            case 2: return std::max (0, 2 * bar - span);
            case 3: return 2 * bar;
            case 4: return bar;
            default: return 0;
        }
    }
}

const MoodPreset& SceneFrame::recipePreset() const
{
    // Uses the preset pointer when the frame has one, otherwise looks the recipe index up.
    return preset != nullptr ? *preset : moodPresetAt (recipe);
}

ThemeNotes createTheme (const std::string& name, int32_t tonic, int32_t ticksPerQuarter)
{
    const auto folded = foldText (trimText (name));
    uint32_t seed = fnv1a32 (folded);
    // A zero hash is moved to 1, so the seed is never zero.
    if (seed == 0)
        seed = 1;
    // A leading '@' marks a place, whose melody gets a higher step preference and density 0
    // instead of 1.
    const bool place = ! folded.empty() && folded.front() == '@';

    MelodyGenSettings settings;
    settings.tonic = 0;
    settings.scale = 0;
    settings.bars = 2;
    settings.randomness = 0.65;
    settings.stepPreference = place ? 0.85 : 0.7;
    settings.density = place ? 0 : 1;
    settings.style = 2;
    settings.timeNumerator = 4;
    settings.timeDenominator = 4;
    settings.learnedStyle = false;

    // The melody is generated with tonic 0 and scale 0, and only afterwards shifted to the
    // requested tonic.
    auto notes = generateBestMelody (settings, seed, ticksPerQuarter, 12);
    const int32_t t = pitchClass (tonic);
    // Pitch classes 0 to 6 move up and 7 to 11 move down, so tonic 9 gives -3 and the shift never
    // exceeds a tritone.
    const int32_t shift = t < 7 ? t : t - 12;
    for (auto& n : notes)
        n.pitch += shift;
    return notes;
}

const ThemeNotes* ThemeStore::themeFor (const std::string& name)
{
    const auto key = foldText (trimText (name));
    if (key.empty())
        return nullptr;
    auto found = themes.find (key);
    if (found == themes.end())
        found = themes.emplace (key, createTheme (key, tonic, ticksPerQuarter)).first;
    // A theme without notes stays cached, so it is not regenerated, but the caller gets null.
    return found->second.empty() ? nullptr : &found->second;
}

void writeThemeStatements (const SceneFrame& frame, const ThemeNotes* leadTheme,
                           const std::vector<const ThemeNotes*>& otherThemes, const ThemeNotes& baseMelody,
                           StatementCounts& counts, ChapterParts& parts, std::vector<int32_t>& kinds)
{
    const auto& recipe = frame.recipePreset();
    std::vector<const ThemeNotes*> themes;
    // The base melody stands in when there is no usable lead; null or empty other themes are
    // skipped.
    themes.push_back (leadTheme != nullptr && ! leadTheme->empty() ? leadTheme : &baseMelody);
    for (const auto* other : otherThemes)
        if (other != nullptr && ! other->empty())
            themes.push_back (other);
    if (themes.front()->empty() || recipe.themeParts.empty())
        return;

    const int32_t bar = std::max (1, frame.ticksPerBar);
    const int32_t beat = std::max (1, frame.beat);
    const int32_t q = std::max (1, frame.ticksPerQuarter);
    const int32_t phrasing = recipe.themePhrasing;
    // Phrasing 1 doubles every duration and offset.
    const double augmentation = phrasing == 1 ? 2.0 : 1.0;
    // In 3/4 with q = 480 the bar is 1440, giving 0.75, so a 1920-tick 4/4 theme bar is squeezed
    // into one 1440-tick bar.
    const double barsPerQuarters = bar / (4.0 * q); // a 4/4 theme bar fills one bar of the scene's metre

    // Scenes of 6 bars or more with phrasing 0 or 1 leave their first bar free; last scenes and
    // scenes of 4 bars or more keep their final bar free.
    int32_t at = frame.start + (frame.bars >= 6 && (phrasing == 0 || phrasing == 1) ? bar : 0);
    int32_t limit = frame.lastScene || frame.bars >= 4 ? frame.end - bar : frame.end;
    if (frame.homecoming > frame.start)
        limit = std::min (limit, frame.homecoming); // no theme in the lifted key over the closing tonic
    int32_t previousKind = 0;

    // Parts and themes are cycled independently by k modulo their sizes.
    for (size_t k = 0; at < limit; ++k)
    {
        const int32_t part = recipe.themeParts[k % recipe.themeParts.size()];
        const ThemeNotes& theme = *themes[k % themes.size()];
        const auto motif = themeToMotif (theme, frame.tonic, phrasing, q);

        // noRoom is true when two statements plus the gap would not fit before the limit; the
        // 64-bit sum keeps the comparison from overflowing near the end of long scores.
        const int32_t sourceSpan = std::max (beat, roundHalfAway (bar * wholeBars (latestEnd (theme), q) * augmentation));
        const bool noRoom = limit < (int64_t) at + 2 * (int64_t) sourceSpan + gapAfter (phrasing, sourceSpan, bar);

        // The count is read before it is incremented, so a theme's first statement is chosen with
        // count 0.
        auto& count = counts[&theme];
        const auto transform = chooseMotifTransform (frame.recipe, count, noRoom, frame.tension,
                                                     themeHash (theme), previousKind);
        ++count;
        previousKind = transform.kind;
        kinds.push_back (transform.kind);

        const auto notes = applyMotifTransform (motif, transform, q);
        // The advance uses the transformed notes' length, which can differ from sourceSpan.
        const int32_t span = std::max (beat, roundHalfAway (bar * wholeBars (latestEnd (notes), q) * augmentation));

        std::vector<Placed> placed;
        for (const auto& n : notes)
        {
            double offset = barsPerQuarters * n.start * augmentation;
            double length = barsPerQuarters * n.length * augmentation;
            // Phrasings 2 and 4 cut notes to at most half a beat; phrasing 3 spreads the notes
            // twice as far apart and makes each at least two beats long. Every note keeps at least
            // q / 8 ticks.
            if (phrasing == 2 || phrasing == 4)
                length = std::min (length, beat / 2.0);
            if (phrasing == 3)
            {
                offset *= 2.0;
                length = std::max (2.0 * beat, 2.0 * length);
            }
            placed.push_back ({ motifPitch (frame, n, frame.recipe == 6), at + roundHalfAway (offset),
                                std::max (q / 8, roundHalfAway (length)) });
        }

        // The shift aims the statement's mean two semitones above the part's centre.
        const int32_t shift = octaveShift (placed, partCentre (part) + 2);
        // Above 0.65 tension, recipes 4, 5 and 11 double the line an octave up in the piccolo part
        // at velocity 88, unless the theme is already in that part.
        const bool piccolo = frame.tension > 0.65 && (frame.recipe == 4 || frame.recipe == 5 || frame.recipe == 11)
                          && part != piccoloPart;
        for (const auto& n : placed)
        {
            // The first note at or past the limit ends the loop, so every note after it is
            // dropped; lengths are clipped so that no note rings past the limit.
            if (n.start >= limit)
                break;
            const int32_t pitch = foldIntoPartRange (n.pitch + 12 * shift, part);
            const int32_t length = std::min (n.length, limit - n.start);
            addPartNote (parts, part, pitch, n.start, length, themeVelocity);
            if (piccolo)
                addPartNote (parts, piccoloPart, foldIntoPartRange (pitch + 12, piccoloPart), n.start, length, 88);
        }

        // A transform of kind 7 ends the theme statements for this scene.
        if (transform.kind == 7)
            break;
        at += span + gapAfter (phrasing, span, bar);
    }
}

void writePlaceTheme (const SceneFrame& frame, const ThemeNotes* placeTheme, StatementCounts& counts,
                      ChapterParts& parts, std::vector<int32_t>& kinds)
{
    // Scenes of three bars or fewer get no place theme.
    if (placeTheme == nullptr || placeTheme->empty() || frame.bars <= 3)
        return;
    const auto& recipe = frame.recipePreset();
    int32_t part = -1;
    // The first candidate that is not used as a theme, pad or bass part of the recipe.
    for (int32_t candidate : { 18, 13, 2, 4, 0, 14 })
        if (! contains (recipe.themeParts, candidate) && ! contains (recipe.padParts, candidate)
            && ! contains (recipe.bassParts, candidate))
        {
            part = candidate;
            break;
        }

    const int32_t bar = std::max (1, frame.ticksPerBar);
    const int32_t q = std::max (1, frame.ticksPerQuarter);
    // Centres the theme, played at double length: 10 bars with a 2-bar theme gives (10 - 4) / 2 =
    // bar 3, and never earlier than bar 1.
    const int32_t startBar = std::max (1, (frame.bars - 2 * wholeBars (latestEnd (*placeTheme), q)) / 2);
    const int32_t from = frame.start + startBar * bar;
    int32_t limit = frame.lastScene ? frame.end - bar : frame.end;
    if (frame.homecoming > frame.start)
        limit = std::min (limit, frame.homecoming);

    auto& count = counts[placeTheme];
    auto transform = chooseMotifTransform (frame.recipe, count, false, frame.tension, themeHash (*placeTheme), 0);
    // The count is increased before the part check, but the kind is recorded only when a free part
    // exists.
    ++count;
    if (part < 0)
        return;
    transform.timeFactor = std::min (transform.timeFactor, 1.0);
    kinds.push_back (transform.kind);

    const auto notes = applyMotifTransform (themeToMotif (*placeTheme, frame.tonic, recipe.themePhrasing, q), transform, q);
    // In 4/4 with q = 480 this is 2.0, so a quarter note becomes a half note.
    const double halfSpeed = 2.0 * bar / (4.0 * q);
    std::vector<Placed> placed;
    for (const auto& n : notes)
        placed.push_back ({ motifPitch (frame, n, false), from + roundHalfAway (n.start * halfSpeed),
                            std::max (q / 4, roundHalfAway (n.length * halfSpeed)) });
    // The statement sits two semitones below the part's centre, at velocity 70 against 96 for
    // character themes.
    const int32_t shift = octaveShift (placed, partCentre (part) - 2);
    for (const auto& n : placed)
    {
        if (n.start >= limit)
            break;
        addPartNote (parts, part, foldIntoPartRange (n.pitch + 12 * shift, part), n.start,
                     std::min (n.length, limit - n.start), placeVelocity);
    }
}

} // namespace corvel
