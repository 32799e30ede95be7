// Mood presets: the three tables transcribed as data, the name lookup and the
// choice from emotion.

#include "book/MoodPresets.h"

#include <gtest/gtest.h>

using namespace corvel;

TEST (MoodPresets, KeysLabelsAndDescriptions)
{
    // Each row gives key, label and description in table order. A row's position is the index the
    // lookup and emotion tests expect, for example 3 for accion_media and 11 for epico.
    const char* rows[][3] = {
        { "amor", "Amor", "ternura, intimidad, enamoramiento, reencuentro, nostalgia dulce" },
        { "tristeza", "Tristeza", "duelo, pérdida, soledad, melancolía, despedida, recuerdo doloroso" },
        { "suspense", "Suspense", "amenaza, misterio, inquietud, algo que acecha, espera tensa, investigación" },
        { "accion_media", "Acción media", "persecución, huida, prisa, discusión acalorada, tensión que crece" },
        { "accion_alta", "Acción alta", "pelea, batalla, explosión, caos, peligro inminente, clímax violento" },
        { "heroe", "Héroe", "valor, hazaña, decisión heroica, triunfo, el protagonista se levanta" },
        { "villano", "Villano", "antagonista, crueldad, poder oscuro, presencia malvada, traición" },
        { "fantasia", "Fantasía", "magia, maravilla, lugar encantado, sueño, descubrimiento, infancia" },
        { "grandeza", "Grandeza", "revelación, lo sobrenatural, lo sagrado, paisajes inmensos, trascendencia" },
        { "comedia", "Comedia", "humor, enredo, travesura, situación ridícula, ligereza" },
        { "inspirador", "Inspirador", "esperanza, superación, calma luminosa, amanecer, reconciliación" },
        { "epico", "Épico", "gran batalla, destino, momento culminante, ejércitos, fin de un mundo" },
    };
    // There are exactly twelve presets, so the fixed-size loops below cover them all.
    ASSERT_EQ (moodPresets().size(), 12u);
    for (size_t i = 0; i < 12; ++i)
    {
        const auto& p = moodPresets()[i];
        // The fields are C strings, so EXPECT_STREQ compares their text, not their pointers.
        EXPECT_STREQ (p.key, rows[i][0]);
        EXPECT_STREQ (p.label, rows[i][1]);
        EXPECT_STREQ (p.description, rows[i][2]);
    }
}

TEST (MoodPresets, NumericColumns)
{
    // tempoMin, tempoMax, numerator, denominator, scale, harmonicRhythm, energyCap, style, tonic, phrasing, figure
    const int rows[12][11] = {
        { 60, 92, 4, 4, 0, 4, 4, 2, 5, 0, 1 },
        { 50, 80, 4, 4, 1, 4, 4, 2, 2, 1, 1 },
        { 60, 90, 4, 4, 8, 8, 3, 4, 9, 3, 2 },
        { 96, 124, 4, 4, 1, 4, 4, 4, 2, 2, 3 },
        { 120, 150, 7, 8, 8, 4, 5, 4, 2, 2, 3 },
        { 108, 128, 4, 4, 6, 4, 5, 8, 2, 0, 3 },
        { 84, 110, 4, 4, 2, 4, 5, 4, 0, 0, 6 },
        { 66, 96, 3, 4, 7, 3, 4, 3, 3, 0, 1 },
        { 60, 84, 4, 4, 0, 8, 5, 8, 2, 1, 0 },
        { 108, 140, 4, 4, 7, 4, 4, 11, 5, 4, 4 },
        { 72, 100, 4, 4, 0, 4, 4, 10, 2, 0, 5 },
        { 84, 112, 4, 4, 1, 4, 5, 8, 2, 1, 3 },
    };
    for (size_t i = 0; i < 12; ++i)
    {
        const auto& p = moodPresets()[i];
        SCOPED_TRACE (p.key);
        const int actual[11] = { p.tempoMin, p.tempoMax, p.timeNumerator, p.timeDenominator, p.scale, p.harmonicRhythm,
                                 p.energyCap, p.style, p.defaultTonic, p.themePhrasing, p.figure };
        // Comparing whole rows as vectors prints all eleven values of a failing preset at once.
        EXPECT_EQ (std::vector<int> (actual, actual + 11), std::vector<int> (rows[i], rows[i] + 11));
    }
}

TEST (MoodPresets, PartListsProgressionsAndFlags)
{
    using V = std::vector<int32_t>;
    // Each row holds the theme, pad and bass part indexes, the progression and three flags.
    // comedia has no pad parts. fantasia and grandeza are the chromatic ones, only suspense has a
    // pedal, and only grandeza doubles its voicing.
    struct Row { V theme, pad, bass, progression; bool chromatic, pedal, doubled; };
    const Row rows[12] = {
        { { 1, 14, 11, 18 }, { 12, 13 }, { 15 }, { 0, 5, 4, 3 }, false, false, false },
        { { 18, 11, 2, 14 }, { 12, 13, 20 }, { 15, 3 }, { 0, 3, 4, 0, 0, 5, 3, 4 }, false, false, false },
        { { 2, 0 }, { 11, 13 }, { 15, 3, 20 }, { 0, 0, 1, 0 }, false, true, false },
        { { 4 }, { 6 }, { 15 }, { 0, 5, 2, 6 }, false, false, false },
        { { 5, 4 }, { 6 }, { 15, 7, 17 }, { 0, 1, 5, 4 }, false, false, false },
        { { 4, 5, 11 }, { 12, 13, 6 }, { 15, 7 }, { 0, 6, 3, 0 }, false, false, false },
        { { 6, 4, 20 }, { 13, 3, 22 }, { 15, 7, 17 }, { 0, 1, 0, 5 }, false, false, false },
        { { 21, 0, 2, 19 }, { 12, 13, 23 }, { 15 }, { 0, 4, 8, 3 }, true, false, false },
        { { 4, 5 }, { 6, 13, 23, 22 }, { 15, 7 }, { 0, 8, 5, 0 }, true, false, true },
        { { 3, 2, 1, 19 }, {}, { 15, 7 }, { 0, 4, 0, 4, 0, 3, 4, 0 }, false, false, false },
        { { 11, 0, 4 }, { 12, 13, 14, 23 }, { 15 }, { 0, 5, 3, 4 }, false, false, false },
        { { 4, 5 }, { 6, 23, 22 }, { 15, 7, 17 }, { 0, 5, 2, 6 }, false, false, false },
    };
    for (size_t i = 0; i < 12; ++i)
    {
        const auto& p = moodPresets()[i];
        SCOPED_TRACE (p.key);
        EXPECT_EQ (p.themeParts, rows[i].theme);
        EXPECT_EQ (p.padParts, rows[i].pad);
        EXPECT_EQ (p.bassParts, rows[i].bass);
        EXPECT_EQ (p.progression, rows[i].progression);
        EXPECT_EQ (p.chromaticProgression, rows[i].chromatic);
        EXPECT_EQ (p.pedal, rows[i].pedal);
        EXPECT_EQ (p.doubledVoicing, rows[i].doubled);
    }
}

TEST (MoodPresets, LooksUpNamesKeysLabelsAndSynonyms)
{
    // A name matches whatever its case and accents, with surrounding spaces trimmed and a hyphen
    // or space in place of the underscore. Synonyms in Spanish and English also match:
    // "misteriosa" and "tensión" give suspense (2), "Majestuoso" gives grandeza (8) and "epic
    // battle" gives epico (11).
    const std::pair<const char*, int> found[] = {
        { "Acción Media", 3 }, { "accion-media", 3 }, { " accion_media ", 3 }, { "ÉPICO", 11 },
        { "misteriosa", 2 }, { "tensión", 2 }, { "Majestuoso", 8 }, { "Héroe", 5 }, { "heroica", 5 },
        { "epic battle", 11 }, { "hope", 10 }, { "amor", 0 },
    };
    for (const auto& [name, index] : found)
    {
        int32_t result = -1;
        EXPECT_TRUE (findMoodPresetByName (name, result)) << name;
        EXPECT_EQ (result, index) << name;
    }
    // A failed lookup leaves result as it was, checked with the sentinel 77. "xepico" fails, so a
    // key contained inside a longer word does not count.
    for (const char* name : { "", "- -", "   ", "jazz", "xepico" })
    {
        int32_t result = 77;
        EXPECT_FALSE (findMoodPresetByName (name, result)) << name;
        EXPECT_EQ (result, 77) << name;
    }
    // recipeSlug trims, folds case and accents, and turns the hyphen into an underscore. A lone
    // trailing byte passes through unchanged, and an accented letter it cannot fold is removed.
    EXPECT_EQ (recipeSlug (" Acción-Alta "), "accion_alta");
    EXPECT_EQ (recipeSlug ("pingüino\xc3"), "pinguino\xc3");
    EXPECT_EQ (recipeSlug ("ãb"), "b"); // an unknown accented letter drops out
}

TEST (MoodPresets, ClampsIndexes)
{
    // Indexes below 0 clamp to the first preset and above 11 to the last.
    EXPECT_STREQ (moodPresetAt (-3).key, "amor");
    EXPECT_STREQ (moodPresetAt (40).key, "epico");
    EXPECT_STREQ (moodPresetAt (5).key, "heroe");
}

TEST (MoodPresets, ChoosesFromEmotionWithStrictBoundaries)
{
    struct Case { double v, a, t; int expected; };
    // Each case gives valence, activation and tension. From the boundaries: activation above 0.7
    // with tension above 0.75 gives accion_alta; activation above 0.6 gives heroe when valence
    // exceeds 0.3 and accion_media otherwise. Tension above 0.55 with negative valence gives
    // suspense, valence below -0.1 gives tristeza, and valence above 0.35 with activation below
    // 0.45 gives amor. Anything else falls to inspirador (10), as with (0.3, 0.61) against (0.31,
    // 0.61).
    const Case cases[] = {
        // The Part's six cases.
        { 0, 0.65, 0.9, 3 }, { -0.5, 0.2, 0.6, 2 }, { 0.5, 0.3, 0.1, 0 },
        { 0.25, 0.5, 0.1, 10 }, { -0.2, 0.2, 0.2, 1 }, { 0, 0.4, 0.3, 10 },
        // Each rule at and just past its boundary.
        { 0, 0.71, 0.76, 4 }, { 0, 0.71, 0.75, 3 }, { 0.31, 0.61, 0, 5 }, { 0.3, 0.61, 0, 3 }, { 0, 0.6, 0, 10 },
        { -0.01, 0, 0.56, 2 }, { 0, 0, 0.56, 10 }, { -0.31, 0, 0, 1 }, { -0.3, 0, 0, 1 },
        { 0.36, 0.44, 0, 0 }, { 0.35, 0.44, 0, 10 }, { 0.36, 0.45, 0, 10 }, { 0.2, 0, 0, 10 },
        { -0.1, 0, 0, 10 }, { -0.11, 0, 0, 1 },
    };
    // The three inputs are streamed so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_EQ (moodPresetForEmotion (c.v, c.a, c.t), c.expected) << c.v << " " << c.a << " " << c.t;
}
