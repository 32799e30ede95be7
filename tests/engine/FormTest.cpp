#include "engine/Form.h"

#include <gtest/gtest.h>

namespace
{
    std::vector<int32_t> barsOf (const Form& form)
    {
        std::vector<int32_t> bars;
        for (const auto& s : form.sections)
            bars.push_back (s.bars);
        return bars;
    }

    Form formOfBars (std::vector<int32_t> bars)
    {
        Form form;
        for (size_t i = 0; i < bars.size(); ++i)
        {
            Section s;
            s.name = "S" + std::to_string (i);
            s.bars = bars[i];
            form.sections.push_back (s);
        }
        return form;
    }
}

TEST (Forms, SevenPredefinedFormsCellByCell)
{
    struct Row { const char* name; int bars, key, level; };
    struct Expected { const char* name; double seconds; std::vector<Row> sections; };
    const Expected table[] = {
        { "Miniatura ABA' 32", 75, { { "A", 8, 0, 1 }, { "B", 8, 2, 1 }, { "A'", 8, 0, 1 }, { "Coda", 8, 0, 2 } } },
        { "Sonata 56", 480, { { "Expo A", 8, 0, 1 }, { "Expo B", 8, 7, 1 }, { "Desarrollo", 8, 3, 1 },
                              { "Desarrollo II", 8, 5, 2 }, { "Recap A", 8, 0, 1 }, { "Coda", 8, 0, 2 },
                              { "Apoteosis", 8, 0, 2 } } },
        { "Rondo 48", 300, { { "A", 8, 0, 1 }, { "B", 8, 2, 1 }, { "A", 8, 0, 1 }, { "C", 8, 5, 1 },
                             { "A", 8, 0, 1 }, { "Coda", 8, 0, 2 } } },
        { "Tema y variaciones 40", 240, { { "Tema", 8, 0, 1 }, { "V1", 8, 0, 1 }, { "V2", 8, 2, 1 },
                                          { "V3", 8, 0, 2 }, { "Coda", 8, 0, 2 } } },
        { "Fuga 40", 210, { { "Exposicion", 8, 0, 1 }, { "Episodio I", 8, 2, 1 }, { "Episodio II", 8, 5, 1 },
                            { "Stretto", 8, 0, 2 }, { "Coda", 8, 0, 2 } } },
        { "Crescendo epico 48", 180, { { "I", 8, 0, 0 }, { "II", 8, 0, 0 }, { "III", 8, 2, 1 },
                                       { "IV", 8, 2, 1 }, { "V", 8, 0, 2 }, { "VI", 8, 0, 2 } } },
        { "Aditiva minimalista 48", 300, { { "Celula 1", 8, 0, 0 }, { "Celula 2", 8, 0, 0 }, { "Celula 3", 8, 0, 1 },
                                           { "Celula 4", 8, 2, 1 }, { "Tutti", 8, 0, 2 }, { "Coda", 8, 0, 1 } } },
    };

    const auto forms = predefinedForms();
    ASSERT_EQ (forms.size(), 7u);
    for (size_t f = 0; f < forms.size(); ++f)
    {
        const auto& expected = table[f];
        EXPECT_EQ (forms[f].name, expected.name);
        EXPECT_EQ (formNominalSeconds (static_cast<int32_t> (f)), expected.seconds) << f;
        ASSERT_EQ (forms[f].sections.size(), expected.sections.size()) << expected.name;
        for (size_t i = 0; i < expected.sections.size(); ++i)
        {
            const auto& s = forms[f].sections[i];
            const auto& row = expected.sections[i];
            SCOPED_TRACE (std::string (expected.name) + " / " + row.name);
            EXPECT_EQ (s.name, row.name);
            EXPECT_EQ (s.bars, row.bars);
            EXPECT_EQ (s.keyOffset, row.key);
            EXPECT_EQ (s.dynamicLevel, row.level);
            EXPECT_EQ (s.soloPart, -1);
            EXPECT_EQ (s.energy, 0);
            EXPECT_EQ (s.tempo, 0);
            EXPECT_EQ (s.timeNumerator, 0);
            EXPECT_EQ (s.timeDenominator, 0);
            EXPECT_EQ (s.modeChange, 0);
        }
    }
    for (const int other : { 7, -1, 100 })
        EXPECT_EQ (formNominalSeconds (other), 120.0) << other;
}

TEST (Forms, FittingToALength)
{
    const auto forms = predefinedForms();
    struct Case { const char* what; Form form; int target; std::vector<int32_t> bars; };
    const Case cases[] = {
        { "Miniatura to 16", forms[0], 16, { 4, 4, 4, 4 } },
        { "Miniatura to 17", forms[0], 17, { 5, 4, 4, 4 } },
        { "Miniatura to 64", forms[0], 64, { 16, 16, 16, 16 } },
        { "Sonata to 40", forms[1], 40, { 4, 6, 6, 6, 6, 6, 6 } }, // 6 x 7 = 42, then the first loses two
        { "Miniatura to 0", forms[0], 0, { 8, 8, 8, 8 } },
        { "Miniatura to -5", forms[0], -5, { 8, 8, 8, 8 } },
        { "all at 2 bars, target below", formOfBars ({ 2, 2, 2 }), 4, { 2, 2, 2 } },
        { "two bars at least, so the total may stay above", formOfBars ({ 1, 30, 1 }), 32, { 2, 30, 2 } },
        { "largest gains first", formOfBars ({ 3, 5, 3 }), 12, { 3, 6, 3 } },
        { "no bars at all", formOfBars ({ 0, 0 }), 16, { 0, 0 } },
        { "no sections", Form {}, 16, {} },
    };
    for (const auto& c : cases)
    {
        const auto fitted = fitFormToLength (c.form, c.target);
        EXPECT_EQ (barsOf (fitted), c.bars) << c.what;
        EXPECT_EQ (fitted.name, c.form.name);
        for (size_t i = 0; i < fitted.sections.size(); ++i)
        {
            auto unchanged = fitted.sections[i];
            unchanged.bars = c.form.sections[i].bars;
            EXPECT_EQ (unchanged, c.form.sections[i]) << c.what << ": only the bars change";
        }
    }
}

TEST (Forms, SectionModes)
{
    const auto forms = predefinedForms();

    // Sonata in major: "Expo B" starts at 8/56 = 0.14, too early; "Desarrollo" at 0.29 contrasts.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (forms[1].sectionMode (i, 0), i == 2 ? 1 : 0) << i;

    // Miniatura: "B" at 0.25; with a soloist on "B" the contrast moves to "A'" at 0.5.
    auto miniatura = forms[0];
    EXPECT_EQ (miniatura.sectionMode (1, 0), 1);
    EXPECT_EQ (miniatura.sectionMode (2, 0), 0);
    miniatura.sections[1].soloPart = 11;
    EXPECT_EQ (miniatura.sectionMode (1, 0), 0);
    EXPECT_EQ (miniatura.sectionMode (2, 0), 1);

    // The section's own choice overrides the automatic contrast, in any form.
    auto keep = forms[0];
    keep.sections[1].modeChange = 1;
    EXPECT_EQ (keep.sectionMode (1, 0), 0);
    const auto two = [] { auto f = formOfBars ({ 8, 8 }); f.sections[0].modeChange = 2; return f; }();
    EXPECT_EQ (two.sectionMode (0, 3), 4);
    EXPECT_EQ (two.sectionMode (1, 3), 3);

    // A name equal to the first section's is a return, never the contrast.
    auto rondo = forms[2];
    EXPECT_EQ (rondo.sectionMode (1, 1), 0);  // "B" at 0.17, natural minor contrasts to major
    rondo.sections[1].name = "A";
    EXPECT_EQ (rondo.sectionMode (1, 1), 1);
    EXPECT_EQ (rondo.sectionMode (3, 1), 0);  // "C" at 0.5 takes over

    for (const int mode : { 10, 11, 12, -1, 13 })
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ (forms[1].sectionMode (i, mode), mode);
    EXPECT_EQ (formOfBars ({ 8, 8 }).sectionMode (1, 0), 0); // fewer than three sections
}

TEST (Forms, ContrastingAndMinorModes)
{
    const int contrast[] = { 1, 0, 0, 4, 3, 6, 5, 1, 0, 0, -1, -1, -1 };
    const bool minor[] = { false, true, true, false, true, false, false, false, true, true, true, false, false };
    for (int m = 0; m < 13; ++m)
    {
        EXPECT_EQ (contrastingMode (m), contrast[m]) << m;
        EXPECT_EQ (isMinorMode (m), minor[m]) << m;
    }
    EXPECT_EQ (contrastingMode (-1), -1);
    EXPECT_FALSE (isMinorMode (13));
}

TEST (Forms, SectionNamesLoseTheSeparators)
{
    EXPECT_EQ (cleanSectionName ("Puente | noche; fin"), "Puente  noche fin");
    EXPECT_EQ (cleanSectionName ("A'"), "A'");
    EXPECT_EQ (cleanSectionName (u8"Canción"), u8"Canción");
}

TEST (Form, SectionModesInOnePassAgreeWithEachSectionsMode)
{
    auto forms = predefinedForms();
    Form changed = forms[1];
    changed.sections[2].modeChange = 2;   // its own contrast
    changed.sections[3].modeChange = 1;   // the contrast section keeps the piece's mode
    changed.sections[4].soloPart = 3;
    forms.push_back (changed);
    Form twoSections = forms[0];
    twoSections.sections.resize (2);
    twoSections.sections[1].modeChange = 2;
    forms.push_back (twoSections);
    forms.push_back (Form {});
    for (const auto& form : forms)
        for (const int32_t pieceMode : { -1, 0, 1, 2, 5, 9, 10, 12 })
        {
            const auto modes = form.sectionModes (pieceMode);
            ASSERT_EQ (modes.size(), form.sections.size());
            for (size_t i = 0; i < modes.size(); ++i)
                EXPECT_EQ (modes[i], form.sectionMode (static_cast<int32_t> (i), pieceMode))
                    << form.name << " section " << i << " mode " << pieceMode;
        }
}
