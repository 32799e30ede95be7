#include "engine/Form.h"

#include <algorithm>
#include <limits>

namespace
{
    struct SectionRow { const char* name; int32_t bars, keyOffset, dynamicLevel; };

    Form makeForm (const char* name, std::initializer_list<SectionRow> rows)
    {
        Form form;
        form.name = name;
        for (const auto& row : rows)
        {
            Section s;
            s.name = row.name;
            s.bars = row.bars;
            s.keyOffset = row.keyOffset;
            s.dynamicLevel = row.dynamicLevel;
            form.sections.push_back (std::move (s));
        }
        return form;
    }

    int32_t saturate (int64_t value) noexcept
    {
        return static_cast<int32_t> (std::clamp<int64_t> (value, std::numeric_limits<int32_t>::min(),
                                                          std::numeric_limits<int32_t>::max()));
    }
}

std::vector<Form> predefinedForms()
{
    return {
        makeForm ("Miniatura ABA' 32", { { "A", 8, 0, 1 }, { "B", 8, 2, 1 }, { "A'", 8, 0, 1 }, { "Coda", 8, 0, 2 } }),
        makeForm ("Sonata 56", { { "Expo A", 8, 0, 1 }, { "Expo B", 8, 7, 1 }, { "Desarrollo", 8, 3, 1 },
                                 { "Desarrollo II", 8, 5, 2 }, { "Recap A", 8, 0, 1 }, { "Coda", 8, 0, 2 },
                                 { "Apoteosis", 8, 0, 2 } }),
        makeForm ("Rondo 48", { { "A", 8, 0, 1 }, { "B", 8, 2, 1 }, { "A", 8, 0, 1 }, { "C", 8, 5, 1 },
                                { "A", 8, 0, 1 }, { "Coda", 8, 0, 2 } }),
        makeForm ("Tema y variaciones 40", { { "Tema", 8, 0, 1 }, { "V1", 8, 0, 1 }, { "V2", 8, 2, 1 },
                                             { "V3", 8, 0, 2 }, { "Coda", 8, 0, 2 } }),
        makeForm ("Fuga 40", { { "Exposicion", 8, 0, 1 }, { "Episodio I", 8, 2, 1 }, { "Episodio II", 8, 5, 1 },
                               { "Stretto", 8, 0, 2 }, { "Coda", 8, 0, 2 } }),
        makeForm ("Crescendo epico 48", { { "I", 8, 0, 0 }, { "II", 8, 0, 0 }, { "III", 8, 2, 1 },
                                          { "IV", 8, 2, 1 }, { "V", 8, 0, 2 }, { "VI", 8, 0, 2 } }),
        makeForm ("Aditiva minimalista 48", { { "Celula 1", 8, 0, 0 }, { "Celula 2", 8, 0, 0 }, { "Celula 3", 8, 0, 1 },
                                              { "Celula 4", 8, 2, 1 }, { "Tutti", 8, 0, 2 }, { "Coda", 8, 0, 1 } }),
    };
}

Form predefinedForm (int32_t formIndex)
{
    auto forms = predefinedForms();
    return forms[static_cast<size_t> (std::clamp (formIndex, 0, numPredefinedForms - 1))];
}

double formNominalSeconds (int32_t formIndex) noexcept
{
    static constexpr double seconds[numPredefinedForms] = { 75, 480, 300, 240, 210, 180, 300 };
    return formIndex >= 0 && formIndex < numPredefinedForms ? seconds[formIndex] : 120.0;
}

Form fitFormToLength (const Form& form, int32_t targetBars)
{
    Form fitted = form;
    int64_t total = 0;
    for (const auto& s : form.sections)
        total += s.bars;

    if (targetBars <= 0 || form.sections.empty() || total <= 0)
        return fitted;

    int64_t newTotal = 0;
    for (auto& s : fitted.sections)
    {
        // Each section keeps its share of the target, rounded to the nearest bar.
        const double share = static_cast<double> (s.bars) * targetBars / static_cast<double> (total) + 0.5;
        s.bars = std::max<int32_t> (2, saturate (static_cast<int64_t> (share)));
        newTotal += s.bars;
    }

    int64_t diff = targetBars - newTotal;
    for (int round = 0; diff != 0 && round < 1000; ++round)
    {
        auto& sections = fitted.sections;
        if (diff > 0)
        {
            auto largest = std::max_element (sections.begin(), sections.end(),
                                             [] (const Section& a, const Section& b) { return a.bars < b.bars; });
            ++largest->bars;
            --diff;
        }
        else
        {
            auto smallest = std::min_element (sections.begin(), sections.end(),
                                              [] (const Section& a, const Section& b) { return a.bars < b.bars; });
            if (smallest->bars <= 2)
                break; // every section is as short as a section may be
            --smallest->bars;
            ++diff;
        }
    }
    return fitted;
}

int32_t Form::sectionMode (int32_t sectionIndex, int32_t pieceMode) const
{
    if (pieceMode < 0 || pieceMode > 9)
        return pieceMode; // blues, whole tone and octatonic have no contrasting mode

    const int32_t contrast = contrastingMode (pieceMode);
    const auto n = static_cast<int32_t> (sections.size());

    if (sectionIndex >= 0 && sectionIndex < n)
    {
        const auto change = sections[static_cast<size_t> (sectionIndex)].modeChange;
        if (change == 1)
            return pieceMode;
        if (change == 2)
            return contrast;
    }

    if (n < 3)
        return pieceMode;

    int64_t total = 0;
    for (const auto& s : sections)
        total += s.bars;
    total = std::max<int64_t> (total, 1);

    // The automatic contrast: the first inner section that starts between 15 %
    // and 70 % of the piece, is not a return of the opening and has no soloist.
    int64_t barsBefore = sections[0].bars;
    for (int32_t i = 1; i <= n - 2; ++i)
    {
        const auto& s = sections[static_cast<size_t> (i)];
        const double position = static_cast<double> (barsBefore) / static_cast<double> (total);
        if (position >= 0.15 && position <= 0.70 && s.name != sections[0].name && s.soloPart < 0)
            return i == sectionIndex ? contrast : pieceMode;
        barsBefore += s.bars;
    }
    return pieceMode;
}

std::vector<int32_t> Form::sectionModes (int32_t pieceMode) const
{
    const auto n = static_cast<int32_t> (sections.size());
    std::vector<int32_t> modes (sections.size(), pieceMode);
    if (pieceMode < 0 || pieceMode > 9 || n == 0)
        return modes;

    // The automatic contrast is one section at most: find it once, then let
    // each section's own mode change decide first, as sectionMode does.
    int32_t contrasting = -1;
    if (n >= 3)
    {
        int64_t total = 0;
        for (const auto& s : sections)
            total += s.bars;
        total = std::max<int64_t> (total, 1);
        int64_t barsBefore = sections[0].bars;
        for (int32_t i = 1; i <= n - 2; ++i)
        {
            const auto& s = sections[static_cast<size_t> (i)];
            const double position = static_cast<double> (barsBefore) / static_cast<double> (total);
            if (position >= 0.15 && position <= 0.70 && s.name != sections[0].name && s.soloPart < 0)
            {
                contrasting = i;
                break;
            }
            barsBefore += s.bars;
        }
    }
    const int32_t contrast = contrastingMode (pieceMode);
    for (int32_t i = 0; i < n; ++i)
    {
        const auto change = sections[static_cast<size_t> (i)].modeChange;
        if (change == 1)
            modes[static_cast<size_t> (i)] = pieceMode;
        else if (change == 2)
            modes[static_cast<size_t> (i)] = contrast;
        else
            modes[static_cast<size_t> (i)] = i == contrasting ? contrast : pieceMode;
    }
    return modes;
}

int32_t contrastingMode (int32_t mode) noexcept
{
    switch (mode)
    {
        case 0: return 1;
        case 1: case 2: case 8: case 9: return 0;
        case 3: return 4;
        case 4: return 3;
        case 5: return 6;
        case 6: return 5;
        case 7: return 1;
        default: return -1;
    }
}

bool isMinorMode (int32_t mode) noexcept
{
    switch (mode)
    {
        case 1: case 2: case 4: case 8: case 9: case 10: return true;
        default: return false;
    }
}

std::string cleanSectionName (std::string name)
{
    name.erase (std::remove_if (name.begin(), name.end(), [] (char c) { return c == '|' || c == ';'; }), name.end());
    return name;
}
