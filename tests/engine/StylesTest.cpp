#include "engine/PartInstruments.h"
#include "engine/Scales.h"
#include "engine/Styles.h"
#include "language/Translation.h"

#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    /** "0-4, 8-16, 19" as the list of part indexes it names. */
    std::vector<int32_t> partList (const juce::String& text)
    {
        std::vector<int32_t> parts;
        for (const auto& item : juce::StringArray::fromTokens (text, ",", {}))
        {
            const auto range = item.trim();
            const int first = range.upToFirstOccurrenceOf ("-", false, false).getIntValue();
            const int last = range.contains ("-") ? range.fromFirstOccurrenceOf ("-", false, false).getIntValue() : first;
            for (int p = first; p <= last; ++p)
                parts.push_back (p);
        }
        return parts;
    }

    using testing_support::ScopedLanguage;

}

TEST (Styles, TwentyThreeStylesCellByCell)
{
    struct Row { const char* name; double factor; int low, high; const char* ensemble; };
    const Row table[] = {
        { "Coral Bach", 0.9, 72, 96, "0-4, 8-16, 19" },
        { "Clasico Vienes", 1.1, 104, 126, "0-5, 8-16" },
        { "Romantico Tardio", 1.2, 66, 88, "0-16, 18, 23, 24" },
        { "Impresionista", 1.0, 60, 84, "0-4, 8-16, 18, 24" },
        { "Cine Moderno", 0.8, 88, 104, "0-19, 23, 24" },
        { "Fuga Barroca", 1.0, 84, 104, "0-3, 9-16" },
        { "Neoclasico", 1.0, 112, 132, "0-4, 9-16" },
        { "Minimalista", 1.3, 92, 108, "0, 4, 9-16" },
        { "Epico Trailer", 0.7, 96, 120, "0-19, 23, 24" },
        { "Marcha", 0.8, 112, 126, "0-8, 11-16, 24" },
        { "Nocturno", 1.1, 60, 72, "0-4, 9-16" },
        { "Scherzo", 0.7, 132, 152, "0-5, 8-16, 24" },
        { "Camara", 1.0, 72, 100, "0-3, 9-14, 16" },
        { "Cuarteto de cuerdas", 0.9, 60, 96, "11-14, 16" },
        { "Solo", 0.6, 56, 92, "9, 10, 16" },
        { "Banda rock", 0.9, 96, 148, "5, 8-16, 24" },
        { "Banda pop", 0.8, 96, 124, "0, 5, 8-16, 24" },
        { "Banda jazz", 0.9, 96, 180, "0, 4-16, 24" },
        { "Blues", 0.8, 70, 108, "0, 4, 5, 9-11, 13-16, 24" },
        { "Folk", 0.9, 92, 132, "0-2, 4, 8-16, 24" },
        { "Funk", 0.8, 98, 118, "5-11, 13-16, 24" },
        { "Musica latina", 0.9, 88, 132, "0-3, 5-11, 13-16, 24" },
        { "Banda de marcha", 0.8, 96, 126, "0-8, 14-19, 23, 24" },
    };
    static_assert (std::size (table) == numStyles);

    for (int style = 0; style < numStyles; ++style)
    {
        const auto& row = table[style];
        SCOPED_TRACE (row.name);
        EXPECT_EQ (styleName (style), row.name);
        EXPECT_EQ (styleDurationFactor (style), row.factor);
        EXPECT_EQ (styleTempoRange (style), std::make_pair (row.low, row.high));
        const auto ensemble = styleEnsemble (style);
        EXPECT_EQ (ensemble, partList (row.ensemble));
        EXPECT_TRUE (std::is_sorted (ensemble.begin(), ensemble.end()));
        EXPECT_TRUE (std::adjacent_find (ensemble.begin(), ensemble.end()) == ensemble.end());
        EXPECT_NE (std::find (ensemble.begin(), ensemble.end(), 16), ensemble.end()) << "the melody guide plays in every style";
        EXPECT_EQ (isPopularStyle (style), style >= 15 && style <= 21);
        EXPECT_EQ (isChamberStyle (style), style >= 12 && style <= 14);
    }

    for (const int other : { 23, -1 })
    {
        EXPECT_EQ (styleName (other), "Desconocido");
        EXPECT_EQ (styleDurationFactor (other), 1.0);
        EXPECT_EQ (styleTempoRange (other), std::make_pair (90, 110));
        EXPECT_EQ (styleEnsemble (other), partList ("0-16, 24"));
    }
    EXPECT_EQ (styleEnsemble (13).size(), 5u);
}

TEST (Styles, MelodyPartsTexturesAndDynamics)
{
    for (int style = -1; style <= numStyles; ++style)
        for (int part = 0; part < 36; ++part)
            EXPECT_EQ (isMelodyPart (part, style), part == 11 || (part == 5 && style == 9)) << part << " in " << style;

    EXPECT_EQ (textureLevelName (0), "air");
    EXPECT_EQ (textureLevelName (1), "balanced");
    EXPECT_EQ (textureLevelName (2), "tutti");

    const auto names = dynamicLevelNames();
    EXPECT_EQ (names, (std::vector<juce::String> { "auto", "pp", "p", "mp", "mf", "f", "ff" }));
    ScopedLanguage english (1);
    EXPECT_EQ (dynamicLevelNames(), names); // never translated
}

TEST (Styles, ThirteenScalesCellByCell)
{
    struct Row { const char* spanish; const char* english; std::vector<int32_t> pitchClasses; };
    const Row table[] = {
        { "Mayor", "Major", { 0, 2, 4, 5, 7, 9, 11 } },
        { "Menor natural", "Natural minor", { 0, 2, 3, 5, 7, 8, 10 } },
        { "Menor armonica", "Harmonic minor", { 0, 2, 3, 5, 7, 8, 11 } },
        { "Pentatonica mayor", "Major pentatonic", { 0, 2, 4, 7, 9 } },
        { "Pentatonica menor", "Minor pentatonic", { 0, 3, 5, 7, 10 } },
        { "Dorico", "Dorian", { 0, 2, 3, 5, 7, 9, 10 } },
        { "Mixolidio", "Mixolydian", { 0, 2, 4, 5, 7, 9, 10 } },
        { "Lidio", "Lydian", { 0, 2, 4, 6, 7, 9, 11 } },
        { "Frigio", "Phrygian", { 0, 1, 3, 5, 7, 8, 10 } },
        { "Menor melodica", "Melodic minor", { 0, 2, 3, 5, 7, 9, 11 } },
        { "Blues", "Blues", { 0, 3, 5, 6, 7, 10 } },
        { "Whole tone", "Whole tone", { 0, 2, 4, 6, 8, 10 } },
        { "Octatonica", "Octatonic", { 0, 2, 3, 5, 6, 8, 9, 11 } },
    };
    static_assert (std::size (table) == numScales);

    const auto spanish = scaleNames();
    std::vector<juce::String> english;
    {
        ScopedLanguage scope (1);
        english = scaleNames();
    }
    ASSERT_EQ (spanish.size(), 13u);
    ASSERT_EQ (english.size(), 13u);
    for (int s = 0; s < numScales; ++s)
    {
        EXPECT_EQ (spanish[static_cast<size_t> (s)], table[s].spanish) << s;
        EXPECT_EQ (english[static_cast<size_t> (s)], table[s].english) << s;
        EXPECT_EQ (scaleIntervals (s), table[s].pitchClasses) << s;
    }
    for (const int other : { 13, -1 })
        EXPECT_EQ (scaleIntervals (other), table[0].pitchClasses);
}

TEST (Styles, PartInstrumentTableCellByCell)
{
    struct Row { int main, air, tutti, layer; float mix; };
    const Row table[24] = {
        { 15, 15, 15, 26, 0.22f }, { 17, 16, 17, 19, 0.18f }, { 21, 20, 21, 22, 0.16f }, { 24, 24, 24, 25, 0.14f },
        { 30, 30, 30, 29, 0.20f }, { 28, 27, 28, 27, 0.18f }, { 32, 31, 32, 31, 0.16f }, { 40, 40, 34, 40, 0.0f },
        { 40, 38, 40, 40, 0.0f },  { 1, 1, 1, 39, 0.12f },    { 0, 0, 0, 12, 0.20f },    { 2, 2, 2, 12, 0.16f },
        { 4, 4, 4, 4, 0.12f },     { 6, 6, 6, 6, 0.14f },     { 8, 8, 8, 13, 0.18f },    { 10, 10, 10, 10, 0.20f },
        { 1, 12, 1, 12, 0.10f },   { 25, 25, 25, 26, 0.15f }, { 19, 19, 19, 15, 0.18f }, { 18, 18, 18, 20, 0.12f },
        { 22, 22, 22, 23, 0.12f }, { 42, 42, 42, 1, 0.10f },  { 35, 35, 35, 39, 0.14f }, { 35, 35, 35, 0, 0.10f },
    };
    for (int part = 0; part < 36; ++part)
    {
        const Row expected = part < 24 ? table[part] : Row { 36, 36, 36, 36, 0.0f };
        const auto row = partInstrumentRow (part);
        SCOPED_TRACE (part);
        EXPECT_EQ (row.main, expected.main);
        EXPECT_EQ (row.air, expected.air);
        EXPECT_EQ (row.tutti, expected.tutti);
        EXPECT_EQ (row.layerInstrument, expected.layer);
        EXPECT_EQ (row.layerMix, expected.mix);

        // In a style without choices of its own the level picks the column.
        EXPECT_EQ (partInstrument (part, 0, 1), expected.main);
        EXPECT_EQ (partInstrument (part, 0, 0), expected.air);
        EXPECT_EQ (partInstrument (part, 0, 2), expected.tutti);
        EXPECT_EQ (partInstrument (part, 0, 7), expected.main);
    }
}

TEST (Styles, PartInstrumentStyleChoices)
{
    struct Case { int part, style, level, instrument; };
    const Case cases[] = {
        { 7, 0, 2, 34 }, { 7, 0, 0, 40 }, { 7, 0, 1, 40 },
        { 8, 4, 0, 40 }, { 8, 4, 1, 40 }, { 8, 4, 2, 40 }, { 8, 8, 0, 40 }, { 8, 0, 0, 38 },
        { 5, 10, 0, 1 }, { 5, 10, 1, 1 }, { 5, 10, 2, 1 }, { 6, 10, 1, 1 }, { 5, 9, 0, 27 },
        { 30, 0, 2, 36 }, { 36, 0, 1, 1 }, { -1, 0, 1, 1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (partInstrument (c.part, c.style, c.level), c.instrument) << c.part << " style " << c.style << " level " << c.level;
}
