// The generation report: chord names and section harmony, the summary head,
// the development plan, the quality line, imported material and the size
// line, with golden Spanish and English texts of a whole report.

#include "engine/GenerationReport.h"

#include "engine/Scales.h"
#include "language/Translation.h"

#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    using testing_support::ScopedLanguage;

    juce::String u (const char* text) { return juce::String::fromUTF8 (text); }

    Section sectionOf (const char* name, int32_t bars, int32_t keyOffset = 0)
    {
        Section s;
        s.name = name;
        s.bars = bars;
        s.keyOffset = keyOffset;
        return s;
    }

    Chord chordAt (int32_t root, bool minor, bool seventh, bool dominant, int32_t start)
    {
        return { root, minor, seventh, dominant, start, 1920 };
    }

    /** Five sections in D major: plain, a step up with ff, a 3/4 solo trio a
        fourth up, a section forced into the parallel mode, and a coda marked
        pp. */
    Form fixtureForm()
    {
        Form form;
        form.name = "Tema y variaciones 40";
        form.sections = { sectionOf ("Tema", 4), sectionOf ("V1", 8, 2), sectionOf ("Trio", 2, 5), sectionOf ("V3", 4),
                          sectionOf ("Coda", 2) };
        form.sections[1].energy = 6;
        form.sections[1].modeChange = 1; // else the first inner section takes the automatic contrast
        form.sections[2].timeNumerator = 3;
        form.sections[2].timeDenominator = 4;
        form.sections[2].soloPart = 11;
        form.sections[3].modeChange = 2;
        form.sections[4].energy = 1;
        return form;
    }

    GenerationReportInput fixtureInput()
    {
        GenerationReportInput in;
        in.style = 4;
        in.form = fixtureForm();
        in.tonic = 2;
        in.tempo = 96;
        in.timeline = buildTimeline (in.form, in.tempo, 4, 4, 480, in.tonic, false);
        in.templateText = orchestraTemplateText (false, 4);
        // Tema: C C Am Am F G7 in its four bars of two chords; V1 starts at
        // bar 4 (tick 7680); the 3/4 trio's bars are 1440 ticks long.
        const int32_t half = 960;
        in.chords = { chordAt (0, false, false, false, 0), chordAt (0, false, false, false, half),
                      chordAt (9, true, false, false, 2 * half), chordAt (9, true, false, false, 3 * half),
                      chordAt (5, false, false, false, 4 * half), chordAt (7, false, true, true, 6 * half),
                      chordAt (4, true, true, false, 7680), chordAt (9, false, true, true, 7680 + 1920),
                      chordAt (2, false, true, false, 23040), chordAt (11, true, false, false, 23040 + 1440),
                      chordAt (2, false, false, false, 25920), chordAt (2, true, false, false, 33600) };
        in.scores = OrchestrationScores::fromValues ({ 0.625, 0.125, 0.5, 0.3349, 0.9, 0.8, 0.71, 0.55, 1.0 });
        in.importedTrackCount = 3;
        in.useImported = true;
        in.reincorporatedCount = 2;
        return in;
    }

    PartNoteLists fixtureParts()
    {
        PartNoteLists parts;
        parts[16] = { { 74, 0, 960, 90, 16 }, { 76, 7680, 960, 90, 16 }, { 78, 23040, 480, 90, 16 },
                      { 74, 25920, 960, 90, 16 }, { 74, 33600, 1920, 90, 16 } };
        parts[11] = { { 81, 23040, 1440, 80, 11 } };
        parts[14] = { { 38, 0, 1920, 70, 14 }, { 40, 7680, 1920, 70, 14 }, { 38, 33600, 1920, 70, 14 } };
        parts[24] = { { 36, 7680, 120, 100, 24 }, { 36, 25920, 120, 100, 24 } };
        return parts;
    }

    juce::String fixtureReport()
    {
        return writeGenerationReport (fixtureInput(), fixtureParts()) + projectSizeLine (52 * 1024 + 512);
    }

}

TEST (GenerationReport, GoldenTextsInSpanishAndEnglish)
{
    testing_support::expectGoldenText (fixtureReport(), "generation_report_es.txt");
    ScopedLanguage english (1);
    testing_support::expectGoldenText (fixtureReport(), "generation_report_en.txt");
}

TEST (GenerationReport, ChordNames)
{
    const std::pair<Chord, const char*> rows[] = {
        { chordAt (0, false, false, false, 0), "C" },
        { chordAt (1, false, false, false, 0), "C#" },
        { chordAt (3, true, false, false, 0), "Ebm" },
        { chordAt (7, false, true, true, 0), "G7" },
        { chordAt (9, true, true, false, 0), "Am7" },
        { chordAt (5, false, true, false, 0), "Fmaj7" },
        { chordAt (-2, false, false, false, 0), "Bb" },
        { chordAt (23, true, false, false, 0), "Bm" },
    };
    for (const auto& [chord, name] : rows)
        EXPECT_EQ (chordName (chord), juce::String (name)) << name;
}

TEST (GenerationReport, ChordsAreSpelledFromTheirKeysScale)
{
    struct Row { int32_t key, scale; Chord chord; const char* name; };
    const auto dim = [] (int32_t root) { Chord c { root, true, false, false, 0, 1920 }; c.diminished = true; return c; };
    const Row rows[] = {
        { 5, 1, chordAt (1, false, false, false, 0), "Db" },    // F minor: VI is D flat, never C sharp
        { 5, 1, chordAt (10, true, false, false, 0), "Bbm" },
        { 5, 1, chordAt (0, true, true, false, 0), "Cm7" },
        { 2, 8, dim (9), "Adim" },                              // D Phrygian: the fifth degree is diminished
        { 2, 8, chordAt (3, false, false, false, 0), "Eb" },
        { 3, 1, chordAt (11, false, false, false, 0), "Cb" },   // E flat minor, as its key name spells it
        { 4, 0, chordAt (8, true, false, false, 0), "G#m" },    // E major
        { 4, 0, dim (3), "D#dim" },
        { 9, 2, dim (8), "G#dim" },                             // A harmonic minor
        { 0, 0, chordAt (8, false, false, false, 0), "Ab" },    // chromatic roots by their interval
        { 0, 0, chordAt (3, false, false, false, 0), "Eb" },
        { 0, 0, chordAt (1, false, false, false, 0), "Db" },
        { 0, 0, chordAt (6, false, false, false, 0), "F#" },
        { 0, 1, chordAt (6, false, false, false, 0), "Gb" },
        { 4, 7, chordAt (10, false, false, false, 0), "A#" },   // E Lydian's raised fourth
        { 1, 0, chordAt (5, true, false, false, 0), "Fm" },     // D flat major's third degree, as its signature spells it
        { 1, 1, chordAt (4, false, false, false, 0), "E" },     // C sharp minor's third degree
        { 8, 1, chordAt (11, false, false, false, 0), "B" },    // G sharp minor (five sharps, not seven flats)
        { 10, 1, chordAt (1, false, false, false, 0), "Db" },   // B flat minor (five flats, not A sharp minor)
        { 0, 3, chordAt (8, false, false, false, 0), "Ab" },    // a pentatonic scale spells by interval
    };
    // In Spanish, the names of the keys' solfege.
    EXPECT_EQ (spelledChordName (chordAt (1, false, false, false, 0), 5, 1), "Reb");
    EXPECT_EQ (spelledChordName (dim (9), 2, 8), "Ladim");
    EXPECT_EQ (spelledChordName (chordAt (6, true, true, false, 0), 2, 0), "Fa#m7");

    ScopedLanguage english (1);
    for (const auto& r : rows)
        EXPECT_EQ (spelledChordName (r.chord, r.key, r.scale), juce::String (r.name)) << r.name;

    // Checked against every seven-note scale in every key: its seven triads
    // take the seven letters in order from the tonic's, each naming its root.
    const int32_t naturals[7] = { 0, 2, 4, 5, 7, 9, 11 };
    for (int32_t scale = 0; scale < numScales; ++scale)
    {
        const auto steps = scaleIntervals (scale);
        if (steps.size() != 7)
            continue;
        for (int32_t key = 0; key < 12; ++key)
        {
            int32_t previousLetter = -1;
            for (int32_t degree = 0; degree < 7; ++degree)
            {
                const int32_t root = (key + steps[(size_t) degree]) % 12;
                const auto name = spelledChordName (chordAt (root, false, false, false, 0), key, scale);
                const int32_t letter = juce::String ("CDEFGAB").indexOfChar (name[0]);
                ASSERT_GE (letter, 0) << name;
                const int32_t accidental = name.substring (1).length() * (name.containsChar ('#') ? 1 : -1);
                EXPECT_EQ (((naturals[letter] + accidental) % 12 + 12) % 12, root) << name << " key " << key << " scale " << scale;
                if (previousLetter >= 0)
                    EXPECT_EQ (letter, (previousLetter + 1) % 7) << name << " key " << key << " scale " << scale;
                previousLetter = letter;
            }
        }
    }
}

TEST (GenerationReport, SectionHarmonyFollowsTheBarMapAndDropsRepeats)
{
    const auto in = fixtureInput();
    const auto harmony = describeSectionHarmony (in.form, in.tonic, in.chords, 480, 4, 4);
    ASSERT_EQ (harmony.size(), 5u);
    // Named with the same note names as the keys: solfege in Spanish.
    EXPECT_EQ (harmony[0].chords, (std::vector<juce::String> { "Do", "Lam", "Fa", "Sol7" }));
    EXPECT_EQ (harmony[1].key, 4);
    EXPECT_EQ (harmony[1].chords, (std::vector<juce::String> { "Mim7", "La7" }));
    // The trio's two 3/4 bars run from 23040 to 25920: its second chord
    // starts inside its second bar, not in the section after it.
    EXPECT_EQ (harmony[2].chords, (std::vector<juce::String> { "Remaj7", "Sim" }));
    EXPECT_EQ (harmony[3].chords, (std::vector<juce::String> { "Re" }));
    EXPECT_EQ (harmony[4].chords, (std::vector<juce::String> { "Rem" }));

    // A negative key offset keeps the dividend's sign and is named after adding 12.
    Form down;
    down.sections = { sectionOf ("A", 2, -5) };
    const auto low = describeSectionHarmony (down, 2, {}, 480, 4, 4);
    EXPECT_EQ (low[0].key, -3);
    EXPECT_TRUE (structureSummary ("Cine Moderno", down, 2, low, 0, 0.0, {}, 0).endsWith ("A (2c, La): \n"));
}

TEST (GenerationReport, LengthsAsMinutesAndSeconds)
{
    const std::pair<double, const char*> rows[] = {
        { 119.6, "2:00" }, { 95.2, "1:35" }, { 59.4, "0:59" }, { 59.5, "1:00" }, { 0.0, "0:00" }, { -3.0, "0:00" },
        { 3725.0, "62:05" },
    };
    for (const auto& [seconds, text] : rows)
        EXPECT_EQ (minutesAndSeconds (seconds), juce::String (text)) << seconds;
}

TEST (GenerationReport, SummaryHead)
{
    const auto in = fixtureInput();
    const auto harmony = describeSectionHarmony (in.form, in.tonic, in.chords, 480, 4, 4);
    const auto head = structureSummary ("Cine Moderno", in.form, 2, harmony, 96, 95.2, "del genero (9 partes)", 0);
    EXPECT_TRUE (head.startsWith ("Estilo: Cine Moderno\nTonalidad base: Re mayor\nForma: Tema y variaciones 40\n"
                                  "Tempo indicado: 96 BPM, 20 compases (~1:35)\nPlantilla: del genero (9 partes)\n"
                                  "Tema (4c, Re): Do - Lam - Fa - Sol7\nV1 (8c, Mi): Mim7 - La7\n")) << head;

    // No tempo line below 1 bpm, no template line without a template; a minor scale.
    const auto bare = structureSummary ("Cine Moderno", in.form, 9, {}, 0, 95.2, {}, 1);
    EXPECT_EQ (bare, u ("Estilo: Cine Moderno\nTonalidad base: La menor\nForma: Tema y variaciones 40\n"));
}

TEST (GenerationReport, DevelopmentPlanLines)
{
    const auto in = fixtureInput();
    const auto plan = developmentPlan (in.form, in.timeline, 0, fixtureParts(), buildBarMap (in.form, 480, 4, 4));
    juce::StringArray lines;
    lines.addLines (plan);
    ASSERT_GE (lines.size(), 6);
    EXPECT_EQ (lines[0], "Plan de desarrollo:");
    // Treatments by index mod 4; energy 0 shows no bracket, 6 shows ff.
    EXPECT_TRUE (lines[1].startsWith ("  Tema: tema literal + ritmo original" + u (" \xc2\xb7 "))) << lines[1];
    EXPECT_TRUE (lines[2].startsWith ("  V1: contour invertido + augmentation [ff]")) << lines[2];
    // A step up in D major names Mi without a minor mark.
    EXPECT_TRUE (lines[2].contains (u (" bpm \xc2\xb7 Mi \xc2\xb7 "))) << lines[2];
    // Its own metre, its soloist, and two parts starting notes in its 3/4 bars.
    EXPECT_TRUE (lines[3].contains (u (" \xc2\xb7 3/4 \xc2\xb7 Sol [solo Violines I] \xc2\xb7 2 partes"))) << lines[3];
    // The forced contrast in D major: Re minor, parallel mode.
    EXPECT_TRUE (lines[4].endsWith (u (" \xc2\xb7 Rem (modo paralelo: menor) \xc2\xb7 2 partes"))) << lines[4];
    EXPECT_TRUE (lines[5].startsWith ("  Coda: tema literal + ritmo original [pp]")) << lines[5];

    // A minor piece whose contrast is major shows no minor mark.
    auto minor = in.form;
    const auto minorTimeline = buildTimeline (minor, 96, 4, 4, 480, 9, true);
    juce::StringArray minorLines;
    minorLines.addLines (developmentPlan (minor, minorTimeline, 1, {}, buildBarMap (minor, 480, 4, 4)));
    EXPECT_TRUE (minorLines[4].contains (u (" \xc2\xb7 La (modo paralelo: mayor) \xc2\xb7 0 partes"))) << minorLines[4];
}

TEST (GenerationReport, QualityAndImportedMaterialLines)
{
    EXPECT_EQ (qualityLine (fixtureInput().scores),
               "Calidad orquestal: 63% (claridad 13%, densidad 50%, registro 33%, desarrollo 71%, polifonia 55%, "
               "familias 100%, textura balanced)\n");
    OrchestrationScores dense, thin;
    dense.polyphony = 0.72;
    thin.polyphony = 0.42;
    EXPECT_TRUE (qualityLine (dense).endsWith ("textura tutti)\n"));
    EXPECT_TRUE (qualityLine (thin).endsWith ("textura air)\n"));

    EXPECT_EQ (importedMaterialLines (0, true, 0), juce::String());
    EXPECT_EQ (importedMaterialLines (3, true, 2),
               u ("\nMaterial propio del MIDI importado: 3 capas, 2 reincorporadas a la orquestación "
                  "(1 sin sitio: la plantilla tiene 24 partes)\n"));
    EXPECT_EQ (importedMaterialLines (2, true, 2),
               u ("\nMaterial propio del MIDI importado: 2 capas, 2 reincorporadas a la orquestación\n"));
    EXPECT_EQ (importedMaterialLines (2, false, 0),
               u ("\nMaterial propio del MIDI importado: 2 capas, no se usan en esta generación\n"));

    EXPECT_EQ (projectSizeLine (1535), "\nPeso del proyecto al guardar: 1 KB\n");
    EXPECT_EQ (projectSizeLine (1536), "\nPeso del proyecto al guardar: 2 KB\n");
    EXPECT_EQ (orchestraTemplateText (true, 13), "completa (24 partes, 16 canales)");
    EXPECT_EQ (orchestraTemplateText (false, 13), "del genero (5 partes)");

    ScopedLanguage english (1);
    EXPECT_TRUE (qualityLine (dense).startsWith ("Orchestral quality: 0% ("));
}
