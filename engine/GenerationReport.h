#pragma once

#include "engine/BarMap.h"
#include "engine/Form.h"
#include "engine/OrchestrationScores.h"
#include "engine/PartTable.h"
#include "engine/ScoreTypes.h"
#include "engine/Timeline.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

// The plain-text report every generation leaves: what was built, how the
// melody is developed section by section, how the result scored, what became
// of imported material and how large the project is. Texts pass through the
// interface language, so these run on the message thread.

/** The harmony of one section of a form, in form order. */
struct SectionHarmony
{
    std::string name;                 ///< the section's name, UTF-8
    int32_t bars = 0;
    int32_t key = 0;                  ///< (tonic + key offset) % 12 with the dividend's sign: -11..11
    bool minor = false;               ///< the section's scale is minor-like: its key is named as a minor key
    std::vector<juce::String> chords; ///< chord names, consecutive repeats removed

    bool operator== (const SectionHarmony& o) const
    {
        return name == o.name && bars == o.bars && key == o.key && minor == o.minor && chords == o.chords;
    }
};

/** "C", "C#" ... "B" by the root (any value, taken modulo 12), then "m" for a
    minor chord, then for a seventh chord "7" (minor or dominant) or "maj7". */
juce::String chordName (const Chord& chord);

/** A chord's name spelled from the scale of its key, in the interface
    language's note names (through the translation table: "Reb" in Spanish
    is "Db" in English): a root that is a degree of a seven-note scale takes
    that degree's letter (in F minor the chord on D flat is "Db", never
    "C#"); any other root takes the letter of its interval above the tonic
    (minor second to flat second, major third to third, tritone to sharp
    fourth, or flat fifth in a minor-like scale). The tonic is spelled as the
    key's short name. Then "dim" for a diminished chord, else "m" for a minor
    one, then "7" or "maj7" as chordName does. */
juce::String spelledChordName (const Chord& chord, int32_t key, int32_t scale);

/** The chord names of every section: a chord belongs to the section whose bars
    hold its start (bars as buildBarMap lays the form out with this ppq and
    metre); chords starting before the first section's bar, or after a
    section already passed, are skipped. Names are spelled in the section's
    key (tonic + key offset) and scale (sectionScales[i]; Mayor for a
    section beyond the list). Any thread; the names are in the interface
    language of the moment. */
std::vector<SectionHarmony> describeSectionHarmony (const Form& form, int32_t tonic, const std::vector<Chord>& chords,
                                                    int32_t ppq, int32_t numerator, int32_t denominator,
                                                    const std::vector<int32_t>& sectionScales = {});

/** A length in seconds as minutes and seconds, "%d:%02d" of the whole seconds
    rounded half up: 95.2 gives "1:35", 119.6 gives "2:00". Negative and NaN
    lengths read as 0. */
juce::String minutesAndSeconds (double seconds);

/** The report's head: style, key and mode, form, (tempo >= 1) tempo, bars and
    length, (when given) the template, then one line per section with its
    bars, key and chords joined by " - ". styleName is the stored Spanish
    name. */
juce::String structureSummary (const juce::String& styleName, const Form& form, int32_t tonic,
                               const std::vector<SectionHarmony>& harmony, int32_t tempo, double seconds,
                               const juce::String& templateText, int32_t scale);

/** "completa (24 partes, 16 canales)" for the full orchestra, else
    "del genero (N partes)" with N the entries of the style's ensemble. */
juce::String orchestraTemplateText (bool fullOrchestra, int32_t style);

/** "Plan de desarrollo:" and one line per section: its melodic and rhythmic
    treatment, energy, tempo, own metre, key and parallel mode from the
    timeline, soloist, and how many parts start a note inside it (spans from
    the bar map of the form). */
juce::String developmentPlan (const Form& form, const Timeline& timeline, int32_t scale, const PartNoteLists& parts,
                              const BarMap& barMap);

/** "Calidad orquestal: ..." with each score as a whole percentage and the
    texture named by polyphony. */
juce::String qualityLine (const OrchestrationScores& scores);

/** The imported-material block; empty when there are no imported tracks. */
juce::String importedMaterialLines (int32_t trackCount, bool useImported, int32_t reincorporatedCount);

/** "\nPeso del proyecto al guardar: K KB\n", K the UTF-8 size in KiB rounded half up. */
juce::String projectSizeLine (int64_t utf8Bytes);

/** Everything the generation report is built from except the project size. */
struct GenerationReportInput
{
    int32_t style = 0;
    Form form;                        ///< the form the generation used
    int32_t tonic = 0;
    std::vector<Chord> chords;
    int32_t tempo = 0;
    Timeline timeline;                ///< its seconds are the piece's length
    juce::String templateText;
    int32_t scale = 0;                ///< the base melody's scale
    int32_t ppq = 480;                ///< the metre every bar map of the run used
    int32_t numerator = 4;
    int32_t denominator = 4;
    OrchestrationScores scores;
    int32_t importedTrackCount = 0;
    bool useImported = true;
    int32_t reincorporatedCount = 0;
};

/** The report up to the project size: summary, development plan, quality
    line, imported material and the analysis of the parts. */
juce::String writeGenerationReport (const GenerationReportInput& input, const PartNoteLists& parts);
