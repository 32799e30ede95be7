#pragma once

#include <cstdint>
#include <string>
#include <vector>

/** One section of a form, in playing order. */
struct Section
{
    std::string name;             ///< UTF-8; never holds '|' or ';' once set through cleanSectionName
    int32_t bars = 8;             ///< at least 1 when used
    int32_t keyOffset = 0;        ///< semitones above the piece's tonic, -12..12
    int32_t dynamicLevel = 1;     ///< families that enter: 0 calm, 1 base, 2 full
    int32_t soloPart = -1;        ///< part index 0..35, -1 none
    int32_t energy = 0;           ///< 0 automatic, 1..6 = pp, p, mp, mf, f, ff
    int32_t tempo = 0;            ///< bpm, 0 automatic
    int32_t timeNumerator = 0;    ///< 0 follows the piece's metre
    int32_t timeDenominator = 0;  ///< 0 follows the piece's metre
    int32_t modeChange = 0;       ///< 0 automatic, 1 keep the piece's mode, 2 contrasting mode

    bool operator== (const Section& o) const noexcept
    {
        return name == o.name && bars == o.bars && keyOffset == o.keyOffset && dynamicLevel == o.dynamicLevel
            && soloPart == o.soloPart && energy == o.energy && tempo == o.tempo
            && timeNumerator == o.timeNumerator && timeDenominator == o.timeDenominator && modeChange == o.modeChange;
    }
    bool operator!= (const Section& o) const noexcept { return ! (*this == o); }
};

/** A named list of sections; a plain value, copied and assigned whole. */
struct Form
{
    std::string name;
    std::vector<Section> sections;

    /** The mode (scale index) that section i plays in, given the piece's mode:
        the section's own mode change first, else the automatic contrast of one
        section between 15 % and 70 % of the piece. Any thread. */
    int32_t sectionMode (int32_t sectionIndex, int32_t pieceMode) const;

    /** sectionMode of every section in order, in one pass over the form
        (sectionMode alone walks the form for each section). */
    std::vector<int32_t> sectionModes (int32_t pieceMode) const;

    bool operator== (const Form& o) const noexcept { return name == o.name && sections == o.sections; }
    bool operator!= (const Form& o) const noexcept { return ! (*this == o); }
};

constexpr int numPredefinedForms = 7;

/** The seven predefined forms, built fresh on every call: 0 "Miniatura ABA' 32",
    1 "Sonata 56", 2 "Rondo 48", 3 "Tema y variaciones 40", 4 "Fuga 40",
    5 "Crescendo epico 48", 6 "Aditiva minimalista 48". */
std::vector<Form> predefinedForms();

/** The predefined form at an index brought into 0..6 (negative gives 0). */
Form predefinedForm (int32_t formIndex);

/** Nominal length of a predefined form in seconds (120 for an unknown index),
    before the style's duration factor. */
double formNominalSeconds (int32_t formIndex) noexcept;

/** A copy of the form stretched or squeezed to about targetBars bars: each
    section keeps its share (at least 2 bars), then the largest sections gain
    or the smallest lose single bars until the total fits. A section never
    drops below 2 bars, so a form of many short sections may stay longer
    than the target. Target 0 or less, or a form without bars: unchanged. */
Form fitFormToLength (const Form& form, int32_t targetBars);

/** The parallel mode of a scale index (major <-> natural minor and so on),
    or -1 for a scale without one. */
int32_t contrastingMode (int32_t mode) noexcept;

/** Natural minor, harmonic minor, minor pentatonic, Phrygian, melodic minor
    and blues count as minor. */
bool isMinorMode (int32_t mode) noexcept;

/** A section name with every '|' and ';' removed: those two characters
    separate fields and sections in the structure text, so a name holding them
    would split its section apart when read back. Every place that sets or
    writes a name passes it through here. */
std::string cleanSectionName (std::string name);
