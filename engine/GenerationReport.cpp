/*
 * Builds the plain-text report of one generation, each piece of which is its own function.
 * writeGenerationReport joins them in order: the structure summary with each section's chords, the
 * development plan, the quality line, the imported-material block and the analysis of the parts.
 * Section spans for chords and for note counts both come from sectionTickSpans over a bar map
 * built from the same form, ppq and metre. Every fixed phrase, key name and section name is passed
 * to t as a Spanish key and read back as UTF-8.
 */
#include "engine/GenerationReport.h"

#include "engine/AnalysisReport.h"
#include "engine/Arithmetic.h"
#include "engine/NoteNames.h"
#include "engine/OrchestrationScoring.h"
#include "engine/Scales.h"
#include "engine/Styles.h"
#include "language/Translation.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
    /** Text in the interface language, as UTF-8. */
    juce::String t (const char* spanish) { return juce::String::fromUTF8 (translate (spanish)); }

    juce::String utf8 (const std::string& text) { return juce::String::fromUTF8 (text.c_str()); }

    /** The separator between facts of a plan line: space, U+00B7, space. */
    const juce::String& dot()
    {
        // Built once, on the first call, and handed out by reference after that.
        static const juce::String separator = juce::String::fromUTF8 (" \xc2\xb7 ");
        return separator;
    }

    /** Whole percent, halves away from zero. */
    juce::String percent (double value) { return juce::String (roundHalfAway (value * 100.0)) + "%"; }

    /** What the guide-melody builder does to the theme in section i (by i mod 4). */
    const char* melodicTreatment (size_t i)
    {
        // Indexed by the same i mod 4 as fitMelodyToForm's variant: 0 keeps the theme, 1 inverts
        // it about its first note, 2 shifts each repetition up one, two or three degrees, and 3
        // reverses every second repetition.
        static const char* const names[] = { "tema literal", "contour invertido", "secuencia", "retrogrado alterno" };
        return names[i % 4];
    }

    const char* rhythmicTreatment (size_t i)
    {
        // Follows fitMelodyToForm's rhythm factors 1, 2, 0.5 and 1.5 for the same index.
        static const char* const names[] = { "ritmo original", "augmentation", "fragmentacion", "ritmo mixto" };
        return names[i % 4];
    }

    /** For each section, how many parts start at least one note inside its
        span. Spans follow each other without overlapping: each note finds
        its section by binary search. */
    std::vector<int32_t> partsPlayingPerSection (const PartNoteLists& parts, const std::vector<SectionSpan>& spans)
    {
        std::vector<int32_t> counts (spans.size(), 0);
        // Parts form the outer loop, so a section's marker equals p only while part p is being
        // walked. This counts a part once per section without sorting its notes or keeping a set.
        std::vector<int32_t> lastPartCounted (spans.size(), -1);
        for (size_t p = 0; p < parts.size(); ++p)
            for (const auto& n : parts[p])
            {
                // Needs spans sorted by start. It finds the first span that starts after the note,
                // and the span before that one is the only candidate. Example: with spans [0,100)
                // and [100,200), a note at 100 gives end(), and prev gives the second span.
                const auto after = std::upper_bound (spans.begin(), spans.end(), n.start,
                                                     [] (int32_t tick, const SectionSpan& s) { return tick < s.start; });
                // A note before the first span's start belongs to no section.
                if (after == spans.begin())
                    continue;
                const auto it = std::prev (after);
                const auto i = static_cast<size_t> (it - spans.begin());
                // A start at or past the candidate's end lies in a gap or after the last span.
                if (n.start >= it->end || lastPartCounted[i] == static_cast<int32_t> (p))
                    continue;
                lastPartCounted[i] = static_cast<int32_t> (p);
                ++counts[i];
            }
        return counts;
    }
}

juce::String chordName (const Chord& chord)
{
    static const char* const letters[] = { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    // floorMod keeps negative roots in range: root -1 names "B".
    juce::String name (letters[floorMod (chord.root, 12)]);
    if (chord.minor)
        name << "m";
    if (chord.seventh)
        name << (chord.minor || chord.dominant ? "7" : "maj7");
    return name;
}

juce::String spelledChordName (const Chord& chord, int32_t key, int32_t scale)
{
    // Letters C D E F G A B as 0..6, their natural pitch classes and their
    // names as the report writes notes (translated like the key names).
    static const int32_t naturals[7] = { 0, 2, 4, 5, 7, 9, 11 };
    static const char* const solfege[7] = { "Do", "Re", "Mi", "Fa", "Sol", "La", "Si" };
    // The letter step of an interval that is no degree of the scale.
    static const int32_t intervalSteps[12] = { 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6 };

    const int32_t tonic = floorMod (key, 12);
    const int32_t root = floorMod (chord.root, 12);
    const int32_t interval = floorMod (root - tonic, 12);
    const auto steps = scaleIntervals (scale);

    int32_t step = -1;
    // Only seven-note scales give degree letters. If several degrees share the interval, the loop
    // keeps the last one.
    if (steps.size() == 7)
        for (size_t i = 0; i < steps.size(); ++i)
            if (floorMod (steps[i], 12) == interval)
                step = static_cast<int32_t> (i);
    if (step < 0)
        step = interval == 6 && isMinorMode (scale) ? 4 : intervalSteps[interval];

    // The tonic's letter as the key's name and signature spell it (Reb major, Do# minor).
    const int32_t letter = (keyTonicLetter (tonic, isMinorMode (scale)) + step) % 7;
    // Shifting by 6 before the modulo folds the distance from the natural into -6..5, so the
    // nearer accidental wins.
    const int32_t accidental = floorMod (root - naturals[letter] + 6, 12) - 6;
    juce::String name = t (solfege[letter]);
    // One sign per semitone, so a double accidental prints as "##" or "bb".
    for (int32_t a = 0; a < std::abs (accidental); ++a)
        name << (accidental > 0 ? "#" : "b");
    if (chord.diminished)
        name << "dim";
    else if (chord.minor)
        name << "m";
    if (chord.seventh)
        name << (chord.minor || chord.dominant ? "7" : "maj7");
    return name;
}

std::vector<SectionHarmony> describeSectionHarmony (const Form& form, int32_t tonic, const std::vector<Chord>& chords,
                                                    int32_t ppq, int32_t numerator, int32_t denominator,
                                                    const std::vector<int32_t>& sectionScales)
{
    const auto spans = sectionTickSpans (form, buildBarMap (form, ppq, numerator, denominator));

    std::vector<SectionHarmony> result;
    result.reserve (form.sections.size());
    size_t cursor = 0; // never moves back: each chord lands in one section at most
    for (size_t i = 0; i < form.sections.size(); ++i)
    {
        const auto& section = form.sections[i];
        SectionHarmony harmony;
        harmony.name = section.name;
        harmony.bars = section.bars;
        // 64-bit sum, then the remainder with the dividend's sign (C++ %).
        harmony.key = static_cast<int32_t> ((static_cast<int64_t> (tonic) + section.keyOffset) % 12);
        harmony.minor = isMinorMode (i < sectionScales.size() ? sectionScales[i] : 0);

        // Needs chords sorted by start. A chord at or past this span's end stops the loop without
        // advancing the cursor, so the next section looks at it again.
        for (; cursor < chords.size(); ++cursor)
        {
            const auto& chord = chords[cursor];
            if (chord.start >= spans[i].end)
                break;
            // A chord in a gap before this span is stepped over and never returns.
            if (chord.start < spans[i].start)
                continue;
            auto name = spelledChordName (chord, harmony.key, i < sectionScales.size() ? sectionScales[i] : 0);
            // Only back-to-back repeats are dropped: C, F, C keeps all three names.
            if (harmony.chords.empty() || harmony.chords.back() != name)
                harmony.chords.push_back (std::move (name));
        }
        result.push_back (std::move (harmony));
    }
    return result;
}

juce::String minutesAndSeconds (double seconds)
{
    // Adding 0.5 and then truncating rounds half up: 59.5 gives 60, which prints "1:00". The clamp
    // to the int32 maximum keeps the cast defined. Non-finite and non-positive values become 0.
    const double rounded = seconds + 0.5;
    const int64_t whole = std::isfinite (rounded) && rounded > 0.0
                              ? static_cast<int64_t> (std::min (rounded, static_cast<double> (std::numeric_limits<int32_t>::max())))
                              : 0;
    return juce::String::formatted ("%d:%02d", static_cast<int> (whole / 60), static_cast<int> (whole % 60));
}

juce::String structureSummary (const juce::String& styleName, const Form& form, int32_t tonic,
                               const std::vector<SectionHarmony>& harmony, int32_t tempo, double seconds,
                               const juce::String& templateText, int32_t scale)
{
    juce::String text;
    text << t ("Estilo: ") << t (styleName.toRawUTF8())
         << t ("\nTonalidad base: ") << t (keyTonicName (tonic, isMinorMode (scale))) << t (isMinorMode (scale) ? " menor\n" : " mayor\n")
         << t ("Forma: ") << t (form.name.c_str()) << "\n";

    // A tempo below 1 leaves out the whole line with tempo, bar count and length.
    if (tempo >= 1)
    {
        // The bar total is summed in 64 bits, so large section counts cannot overflow it.
        int64_t totalBars = 0;
        for (const auto& section : form.sections)
            totalBars += section.bars;
        text << t ("Tempo indicado: ") << tempo << " BPM, " << juce::String (totalBars) << t (" compases (~")
             << minutesAndSeconds (seconds) << ")\n";
    }

    if (templateText.isNotEmpty())
        text << t ("Plantilla: ") << templateText << "\n";

    // Section names are looked up as translation keys. A name with no entry is expected to come
    // back as written.
    for (const auto& section : harmony)
        text << t (section.name.c_str()) << " (" << section.bars << "c, " << t (keyTonicName (section.key, section.minor)) << "): "
             << juce::StringArray (section.chords.data(), static_cast<int> (section.chords.size())).joinIntoString (" - ")
             << "\n";
    return text;
}

juce::String orchestraTemplateText (bool fullOrchestra, int32_t style)
{
    if (fullOrchestra)
        return t ("completa (24 partes, 16 canales)");
    return t ("del genero (") + juce::String (static_cast<int64_t> (styleEnsemble (style).size())) + t (" partes)");
}

juce::String developmentPlan (const Form& form, const Timeline& timeline, int32_t scale, const PartNoteLists& parts,
                              const BarMap& barMap)
{
    // The level names are indexed by energy 1..6. Energy 0 means automatic and prints no level.
    const auto levels = dynamicLevelNames();
    const auto spans = sectionTickSpans (form, barMap);
    const auto modes = form.sectionModes (scale);
    const auto playing = partsPlayingPerSection (parts, spans);

    juce::String text = t ("Plan de desarrollo:\n");
    for (size_t i = 0; i < form.sections.size(); ++i)
    {
        const auto& section = form.sections[i];
        text << "  " << t (section.name.c_str()) << ": " << t (melodicTreatment (i)) << " + " << t (rhythmicTreatment (i));

        // Energies beyond ff have no name and show nothing.
        if (section.energy >= 1 && section.energy < static_cast<int32_t> (levels.size()))
            text << " [" << levels[static_cast<size_t> (section.energy)] << "]";

        // If the timeline has fewer entries than the form, the remaining sections show no tempo,
        // metre or key.
        if (i < timeline.sections.size())
        {
            const auto& timing = timeline.sections[i];
            text << dot() << timing.tempo << " bpm";
            // The metre appears only for a section that sets its own, but the numbers shown are
            // the timeline's values.
            if (section.timeNumerator > 0 || section.timeDenominator > 0)
                text << dot() << timing.numerator << "/" << timing.denominator;

            const int32_t mode = modes[i];
            // The key is printed when the section moves away from the base key or mode. A
            // minor-like mode adds "m".
            if (section.keyOffset != 0 || mode != scale)
                text << dot() << t (keyTonicName (timing.key, isMinorMode (mode))) << (isMinorMode (mode) ? "m" : "");
            if (mode != scale)
                text << t (isMinorMode (mode) ? " (modo paralelo: menor)" : " (modo paralelo: mayor)");
        }

        if (section.soloPart >= 0)
            text << t (" [solo ") << partDisplayName (section.soloPart) << "]";

        text << dot() << playing[i] << t (" partes") << "\n";
    }
    return text;
}

juce::String qualityLine (const OrchestrationScores& scores)
{
    // Polyphony of 0.72 or more reads as tutti and 0.42 or less as air. For example, 0.5 gives
    // balanced.
    const char* texture = scores.polyphony >= 0.72 ? "tutti" : (scores.polyphony <= 0.42 ? "air" : "balanced");
    juce::String text;
    text << t ("Calidad orquestal: ") << percent (scores.overall)
         << t (" (claridad ") << percent (scores.clarity)
         << t (", densidad ") << percent (scores.density)
         << t (", registro ") << percent (scores.registerBalance)
         << t (", desarrollo ") << percent (scores.development)
         << t (", polifonia ") << percent (scores.polyphony)
         << t (", familias ") << percent (scores.families)
         << t (", textura ") << texture << ")\n";
    return text;
}

juce::String importedMaterialLines (int32_t trackCount, bool useImported, int32_t reincorporatedCount)
{
    if (trackCount <= 0)
        return {};

    juce::String text;
    text << t ("\nMaterial propio del MIDI importado: ") << trackCount << t (" capas, ");
    if (useImported)
    {
        text << reincorporatedCount << t (" reincorporadas a la orquestación");
        // The shortfall is only reported when fewer tracks were reincorporated than were imported.
        if (reincorporatedCount < trackCount)
            text << " (" << (trackCount - reincorporatedCount) << t (" sin sitio: la plantilla tiene 24 partes)");
    }
    else
    {
        text << t ("no se usan en esta generación");
    }
    return text + "\n";
}

juce::String projectSizeLine (int64_t utf8Bytes)
{
    // Negative sizes count as 0, and the result rounds half up: 1536 bytes gives 2 KB, while 1535
    // gives 1 KB.
    const auto kib = static_cast<int64_t> (static_cast<double> (std::max<int64_t> (utf8Bytes, 0)) / 1024.0 + 0.5);
    return t ("\nPeso del proyecto al guardar: ") + juce::String (kib) + " KB\n";
}

juce::String writeGenerationReport (const GenerationReportInput& in, const PartNoteLists& parts)
{
    // Each section's chords are spelled in the mode that sectionModes gives it, the same mode the
    // development plan names.
    const auto harmony = describeSectionHarmony (in.form, in.tonic, in.chords, in.ppq, in.numerator, in.denominator,
                                                 in.form.sectionModes (in.scale));
    juce::String text = structureSummary (styleName (in.style), in.form, in.tonic, harmony, in.tempo,
                                          in.timeline.seconds, in.templateText, in.scale);
    text << developmentPlan (in.form, in.timeline, in.scale, parts,
                             buildBarMap (in.form, in.ppq, in.numerator, in.denominator));
    text << qualityLine (in.scores);
    text << importedMaterialLines (in.importedTrackCount, in.useImported, in.reincorporatedCount);
    // The analysis works on per-part statistics that computePartStats derives from the notes and
    // the part table.
    text << writeAnalysisReport (parts, in.scores, in.form, computePartStats (parts, partTable()));
    return text;
}
