/*
 * Tests how themes are made from names and stated in scenes. createTheme turns a name into a
 * melody in a key, and ThemeStore caches one per folded name. themeToMotif turns a melody into
 * scale degrees, chooseMotifTransform picks a variation and applyMotifTransform applies it.
 * writeThemeStatements and writePlaceTheme write into a scene's parts and record statements in
 * StatementCounts, keyed by the theme's address.
 */
#include "book/ChapterThemes.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    constexpr int32_t q = 480;

    // Motif notes at the given degrees, chroma 0, starting at 0 and spaced spacing ticks apart,
    // each length ticks long.
    std::vector<corvel::MotifNote> motifOf (std::vector<int32_t> degrees, int32_t spacing, int32_t length)
    {
        std::vector<corvel::MotifNote> m;
        for (size_t i = 0; i < degrees.size(); ++i)
            m.push_back ({ degrees[i], 0, (int32_t) i * spacing, length });
        return m;
    }

    std::vector<int32_t> degreesOf (const std::vector<corvel::MotifNote>& m)
    {
        std::vector<int32_t> d;
        for (const auto& n : m)
            d.push_back (n.degree);
        return d;
    }

    /** A theme of four quarter notes C D E F above middle C. */
    corvel::ThemeNotes fourQuarters()
    {
        corvel::ThemeNotes t;
        for (int32_t i = 0; i < 4; ++i)
        {
            ScoreNote n;
            n.pitch = 60 + std::vector<int32_t> { 0, 2, 4, 5 }[(size_t) i];
            n.start = i * q;
            n.length = q;
            t.push_back (n);
        }
        return t;
    }

    // Frame from tick 0 in C major at tension 0.5; e.g. frameOf (5, 1, 4) has a 1920-tick bar and
    // ends at 1920.
    corvel::SceneFrame frameOf (int32_t recipe, int32_t bars, int32_t beatsPerBar)
    {
        corvel::SceneFrame f;
        f.start = 0;
        f.ticksPerBar = beatsPerBar * q;
        f.end = bars * f.ticksPerBar;
        f.bars = bars;
        f.beat = q;
        f.ticksPerQuarter = q;
        f.numerator = beatsPerBar;
        f.scale = { 0, 2, 4, 5, 7, 9, 11 };
        f.tension = 0.5;
        f.recipe = recipe;
        return f;
    }
}

TEST (ChapterThemes, OneThemePerFoldedTrimmedNameAndStablePointers)
{
    // Names differing only in case and accents yield equal themes.
    EXPECT_EQ (corvel::createTheme ("Álvaro", 2, q), corvel::createTheme ("alvaro", 2, q));
    EXPECT_FALSE (corvel::createTheme ("Álvaro", 2, q).empty());

    corvel::ThemeStore store (2, q);
    const auto* first = store.themeFor ("Álvaro");
    ASSERT_NE (first, nullptr);
    // Kept by value to check later that the stored theme itself is unchanged.
    const auto copy = *first;
    // Many more themes must not move the first one.
    for (int32_t i = 0; i < 200; ++i)
        store.themeFor ("personaje " + std::to_string (i));
    // Lookups trim and fold the name, and the first pointer must survive 200 further inserts.
    EXPECT_EQ (store.themeFor (" alvaro "), first);
    EXPECT_EQ (store.themeFor ("ALVARO"), first);
    EXPECT_EQ (*first, copy);
    EXPECT_EQ (store.themeFor ("  "), nullptr);
    // Álvaro plus the 200 generated names; the blank name adds nothing.
    EXPECT_EQ (store.size(), 201u);
}

TEST (ChapterThemes, ThemeMovesAtMostSixUpOrFiveDown)
{
    const auto c = corvel::createTheme ("Ana", 0, q);
    const auto g = corvel::createTheme ("Ana", 7, q);   // 7 moves down by 5
    const auto fSharp = corvel::createTheme ("Ana", 18, q); // 6 up
    ASSERT_EQ (c.size(), g.size());
    for (size_t i = 0; i < c.size(); ++i)
    {
        // Pitches shift note for note, so keys differ only by transposition.
        EXPECT_EQ (g[i].pitch, c[i].pitch - 5);
        EXPECT_EQ (fSharp[i].pitch, c[i].pitch + 6);
    }
}

TEST (ChapterThemes, ThemeToMotifCountsMajorDegreesAcrossOctaves)
{
    corvel::ThemeNotes theme;
    for (int32_t pitch : { 62, 63, 50, 74 }) // D, D#, D an octave down, D an octave up, in D
    {
        ScoreNote n;
        n.pitch = pitch;
        n.start = (int32_t) theme.size() * q;
        n.length = q;
        theme.push_back (n);
    }
    // In key 2, degrees count seven per octave. 62 is five octaves up, 5 * 7 = 35, while 50 and 74
    // give 28 and 42; D# keeps degree 35 with chroma 1.
    const auto m = corvel::themeToMotif (theme, 2, 0, q);
    ASSERT_EQ (m.size(), 4u);
    EXPECT_EQ (m[0].degree, 35); EXPECT_EQ (m[0].chroma, 0); // five octaves above pitch class D
    EXPECT_EQ (m[1].degree, 35); EXPECT_EQ (m[1].chroma, 1);
    EXPECT_EQ (m[2].degree, 28);
    EXPECT_EQ (m[3].degree, 42);
    // With 3 as the fourth argument, only three of the four notes come back.
    EXPECT_EQ (corvel::themeToMotif (theme, 2, 3, q).size(), 3u);
}

TEST (ChapterThemes, Transformations)
{
    corvel::MotifTransform invert;
    invert.invert = true;
    // Inversion mirrors each degree, so 2 and 4 become -2 and -4.
    EXPECT_EQ (degreesOf (corvel::applyMotifTransform (motifOf ({ 0, 2, 4 }, q, q), invert, q)),
               (std::vector<int32_t> { 0, -2, -4 }));

    // Five notes, all in the first half of the span: the head is four notes.
    corvel::MotifTransform sequence;
    sequence.sequenceStep = 1;
    auto five = motifOf ({ 0, 1, 2, 3, 4 }, q / 2, q / 2);
    five.back().length = 8 * q; // the span ends late
    const auto seq = corvel::applyMotifTransform (five, sequence, q);
    ASSERT_EQ (seq.size(), 12u);
    // Three copies of the four-note head, each a degree higher. The head ends at 720 + 240 = 960,
    // already two whole quarters, so the second copy starts at 960.
    EXPECT_EQ (degreesOf (seq), (std::vector<int32_t> { 0, 1, 2, 3, 1, 2, 3, 4, 2, 3, 4, 5 }));
    EXPECT_EQ (seq[4].start, 2 * q); // period: the head's end rounded up to whole quarters
    EXPECT_EQ (seq.back().length, q);

    corvel::MotifTransform halve;
    halve.timeFactor = 0.5;
    // Halving turns start 480 into 240 and length 120 into 60. A 60-tick length stays 60, so
    // lengths never fall below an eighth of a quarter.
    const auto shortNotes = corvel::applyMotifTransform ({ { 0, 0, 0, q / 8 }, { 1, 0, q, q / 4 } }, halve, q);
    EXPECT_EQ (shortNotes[0].length, q / 8);
    EXPECT_EQ (shortNotes[1].length, q / 8);
    EXPECT_EQ (shortNotes[1].start, q / 2);

    corvel::MotifTransform delay;
    delay.delay = 1;
    delay.transpose = -3;
    const auto moved = corvel::applyMotifTransform ({ { 2, 0, 3 * q, q } }, delay, 0); // starts moved to 0, Q 480
    // With the start moved to 0, a delay of 1 gives 240 ticks, and degree 2 moved by -3 is -1.
    EXPECT_EQ (moved[0].start, 240);
    EXPECT_EQ (moved[0].degree, -1);
    // An empty motif stays empty.
    EXPECT_TRUE (corvel::applyMotifTransform ({}, sequence, q).empty());
}

TEST (ChapterThemes, ChoosingTheVariation)
{
    // Second statement at tension 0.8 in a heroe scene: a rising sequence...
    auto t = corvel::chooseMotifTransform (5, 1, false, 0.8, 123, 0);
    EXPECT_EQ (t.kind, 5);
    EXPECT_EQ (t.sequenceStep, 1);
    // ...unless the previous kind was already a sequence.
    EXPECT_NE (corvel::chooseMotifTransform (5, 1, false, 0.8, 123, 5).kind, 5);
    EXPECT_EQ (corvel::chooseMotifTransform (5, 0, true, 0.8, 123, 0).kind, 0);

    // No room left: a theme heard twice comes back and closes the series.
    auto back = corvel::chooseMotifTransform (5, 2, true, 0.5, 7, 0);
    EXPECT_EQ (back.kind, 7);
    EXPECT_EQ (back.timeFactor, 1.0);
    // The returning statement keeps its speed for recipe 5 but has timeFactor 2.0 for recipe 1.
    EXPECT_EQ (corvel::chooseMotifTransform (1, 2, true, 0.5, 7, 0).timeFactor, 2.0);
    EXPECT_NE (corvel::chooseMotifTransform (5, 1, true, 0.5, 7, 0).kind, 7);

    // Tension 0.1 with recipe 2 gives kind 3.
    EXPECT_EQ (corvel::chooseMotifTransform (2, 1, false, 0.1, 0, 0).kind, 3);
    // From the list: index (count - 1 + hash mod 7) mod n, skipping the previous kind.
    EXPECT_EQ (corvel::chooseMotifTransform (9, 2, false, 0.5, 0, 0).kind, 6);
    // With 6 as the previous kind, the choice skips it and lands on kind 2.
    EXPECT_EQ (corvel::chooseMotifTransform (9, 2, false, 0.5, 0, 6).kind, 2);
    EXPECT_EQ (corvel::motifTransformName (5), "en secuencia");
    // Kinds without a name give an empty string.
    EXPECT_EQ (corvel::motifTransformName (8), "");
}

TEST (ChapterThemes, ThreeFourScenesCompressTheThemeBar)
{
    int32_t recipe = -1;
    // Takes the last recipe with theme phrasing 0, other than recipe 6, that has at least one
    // theme part.
    for (int32_t r = 0; r < corvel::moodPresetCount; ++r)
        if (corvel::moodPresetAt (r).themePhrasing == 0 && r != 6 && ! corvel::moodPresetAt (r).themeParts.empty())
            recipe = r;
    ASSERT_GE (recipe, 0);
    corvel::ChapterParts parts (36);
    corvel::StatementCounts counts;
    std::vector<int32_t> kinds;
    const auto theme = fourQuarters();
    // Two bars of three quarters, 1440 ticks each, with no base melody.
    corvel::writeThemeStatements (frameOf (recipe, 2, 3), &theme, {}, {}, counts, parts, kinds);
    const auto& notes = parts[(size_t) corvel::moodPresetAt (recipe).themeParts.front()];
    ASSERT_GE (notes.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (notes[i].start, (int32_t) i * 360) << i;
    ASSERT_FALSE (kinds.empty());
    EXPECT_EQ (kinds.front(), 0);
    // Each statement written adds one to the theme's count.
    EXPECT_EQ (counts[&theme], (int32_t) kinds.size());
}

TEST (ChapterThemes, PlaceThemeWithoutAFreePartStillCounts)
{
    corvel::MoodPreset busy = corvel::moodPresetAt (2);
    // Themes take parts 18 and 13, and pads and basses take the rest of the lists, leaving the
    // place theme no free part.
    busy.themeParts = { 18, 13 };
    busy.padParts = { 2, 4 };
    busy.bassParts = { 0, 14 };
    auto frame = frameOf (2, 8, 4);
    frame.preset = &busy;
    corvel::ChapterParts parts (36);
    corvel::StatementCounts counts;
    std::vector<int32_t> kinds;
    const auto theme = fourQuarters();
    corvel::writePlaceTheme (frame, &theme, counts, parts, kinds);
    // The statement counts even though no note is written.
    EXPECT_EQ (counts[&theme], 1);
    for (const auto& part : parts)
        EXPECT_TRUE (part.empty());

    frame.preset = nullptr; // suspense: part 18 is free
    corvel::writePlaceTheme (frame, &theme, counts, parts, kinds);
    EXPECT_EQ (counts[&theme], 2);
    EXPECT_FALSE (parts[18].empty());
    for (const auto& n : parts[18])
        EXPECT_LT (n.start, frame.end);

    // Three bars or fewer: no place theme and no count.
    corvel::writePlaceTheme (frameOf (2, 3, 4), &theme, counts, parts, kinds);
    EXPECT_EQ (counts[&theme], 2);
}

TEST (ChapterThemes, NoRoomLeftBringsAThemeHeardTwiceBack)
{
    const auto theme = fourQuarters();
    for (int32_t heard : { 1, 2 })
    {
        corvel::ChapterParts parts (36);
        corvel::StatementCounts counts;
        // Count preloaded as if the theme was heard once or twice before this scene.
        counts[&theme] = heard;
        std::vector<int32_t> kinds;
        // One bar: the room ends before a second statement could.
        corvel::writeThemeStatements (frameOf (5, 1, 4), &theme, {}, {}, counts, parts, kinds);
        ASSERT_FALSE (kinds.empty());
        if (heard == 2)
            EXPECT_EQ (kinds, (std::vector<int32_t> { 7 }));
        else
            EXPECT_NE (kinds.front(), 7);
    }

    // The base melody leads when the scene has no theme; nothing without either.
    corvel::ChapterParts parts (36);
    corvel::StatementCounts counts;
    std::vector<int32_t> kinds;
    // No theme and an empty base melody.
    corvel::writeThemeStatements (frameOf (5, 4, 4), nullptr, {}, {}, counts, parts, kinds);
    EXPECT_TRUE (kinds.empty());
    corvel::writeThemeStatements (frameOf (5, 4, 4), nullptr, {}, theme, counts, parts, kinds);
    EXPECT_FALSE (kinds.empty());
    // The base melody's statements are counted under the base melody's own address.
    EXPECT_EQ (counts[&theme], (int32_t) kinds.size());
}
