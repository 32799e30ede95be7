#include "engine/AnalysisReport.h"

#include "language/Translation.h"

#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
    /** Sets the interface language for one scope; Spanish again afterwards. */
    using testing_support::ScopedLanguage;

    Section sectionOf (const char* name, int32_t bars, int32_t soloPart)
    {
        Section s;
        s.name = name;
        s.bars = bars;
        s.soloPart = soloPart;
        return s;
    }

    /** Six playing parts over three sections, with a part out of its range,
        narrow and flat parts, a 12-byte name, a name with accents, and
        soloists inside and beyond the part table. */
    PartNoteLists fixtureParts()
    {
        PartNoteLists parts;
        parts[16] = { { 72, 0, 960, 80 }, { 74, 960, 960, 92 }, { 76, 1920, 1920, 100 }, { 77, 3840, 3840, 88 } };
        parts[11] = { { 71, 0, 480, 90 }, { 60, 480, 480, 90 }, { 64, 1920, 1920, 94 } };
        parts[14] = { { 48, 0, 1920, 70 }, { 43, 3840, 480, 95 } };
        parts[3] = { { 50, 5760, 240, 64 } };
        parts[4] = { { 30, 3840, 1920, 70 }, { 33, 5760, 960, 72 } };
        parts[8] = { { 45, 0, 240, 110 }, { 57, 7680, 240, 60 } };
        return parts;
    }

    Form fixtureForm()
    {
        Form form;
        form.sections = { sectionOf ("A", 2, 11), sectionOf ("Transición", 2, 22), sectionOf ("Coda", 1, 40) };
        return form;
    }

    juce::String fixtureReport()
    {
        const auto parts = fixtureParts();
        const auto form = fixtureForm();
        return writeAnalysisReport (parts, scoreOrchestration (parts, 0, form, 480, 4, 4), form,
                                    computePartStats (parts, partTable()));
    }

}

TEST (AnalysisReport, GoldenTextsInSpanishAndEnglish)
{
    testing_support::expectGoldenText (fixtureReport(), "analysis_report_es.txt");
    {
        ScopedLanguage english (1);
        testing_support::expectGoldenText (fixtureReport(), "analysis_report_en.txt");
    }
}

TEST (AnalysisReport, ColumnsCountCharactersAndKeepASpaceAfterEveryName)
{
    std::vector<PartStats> stats (40);
    stats[14] = { 123456, 40, 60, 64, 64, 36, 81, false, true, true, false };     // 12-letter name, 6-digit count
    stats[16] = { 5, 60, 80, 50, 100, 60, 96, false, false, false, false };       // "Guía melodía": 13 bytes, 12 letters
    stats[39] = { 12345, 24, 103, 1, 127, 24, 103, false, false, false, false };  // no table row
    const auto text = writeAnalysisReport (std::vector<std::vector<ScoreNote>> (40), OrchestrationScores {}, Form {}, stats);

    EXPECT_TRUE (text.contains ("\n  equilibrio registro ....................  0%\n"));
    EXPECT_TRUE (text.contains ("\n  claridad          ....................  0%\n"));
    EXPECT_TRUE (text.contains ("\nPartes (40):\n"));
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("\n  Violonchelos 123456 notas  40-60  vel 64-64  (registro estrecho)  (dinamica plana)\n")));
    EXPECT_TRUE (text.contains (juce::String::fromUTF8 ("\n  Guía melodía 5     notas  60-80  vel 50-100\n")));
    EXPECT_TRUE (text.contains ("\n  parte 39     12345 notas  24-103  vel 1-127\n"));
    EXPECT_TRUE (text.contains ("\n  total: 135806 notas, registro global 24-103\n"));
    EXPECT_TRUE (text.contains ("\n  37 partes sin notas en esta orquestacion\n"));

    ScopedLanguage english (1);
    const auto en = writeAnalysisReport (std::vector<std::vector<ScoreNote>> (40), OrchestrationScores {}, Form {}, stats);
    EXPECT_TRUE (en.contains ("\n  range balance     ....................  0%\n"));
    EXPECT_TRUE (en.contains ("\n  Cellos       123456 notes  40-60  vel 64-64  (narrow range)  (flat dynamics)\n")) << en;
    EXPECT_TRUE (en.contains ("\n  Melody guide 5     notes  60-80  vel 50-100\n"));
    EXPECT_TRUE (en.contains ("\n  part 39      12345 notes  24-103  vel 1-127\n"));
}

TEST (AnalysisReport, EveryPartInItsLanguageWithItsCountInOneColumn)
{
    // The parts of an orchestra with the longest names: every count starts in
    // one column, after at least one space, and reads back as the number.
    const auto table = partTable();
    std::vector<PartStats> stats (table.size());
    for (size_t i = 0; i < stats.size(); ++i)
        stats[i] = { static_cast<int32_t> (5 + i * 37), 40, 60, 64, 90, 30, 90, false, false, false, false };

    for (const int language : { 0, 1 })
    {
        SCOPED_TRACE (language);
        ScopedLanguage shown (language);
        const auto text = writeAnalysisReport (std::vector<std::vector<ScoreNote>> (table.size()), OrchestrationScores {},
                                               Form {}, stats);
        juce::StringArray lines;
        lines.addLines (text.fromFirstOccurrenceOf (language == 0 ? "Partes (" : "Parts (", false, false));
        int countColumn = -1;
        for (size_t i = 0; i < table.size(); ++i)
        {
            const auto name = juce::String::fromUTF8 (translate (table[i].name.toRawUTF8()));
            const auto& line = lines[static_cast<int> (i) + 1];
            SCOPED_TRACE (line);
            ASSERT_TRUE (line.startsWith ("  " + name + " "));
            const auto countAt = line.indexOfAnyOf ("0123456789", 2 + name.length());
            if (countColumn < 0)
                countColumn = countAt;
            EXPECT_EQ (countAt, countColumn);
            EXPECT_EQ (line.substring (2 + name.length(), countAt).trim(), "");
            EXPECT_EQ (line.substring (countAt).getIntValue(), stats[i].noteCount);
            EXPECT_TRUE (line.substring (countAt).fromFirstOccurrenceOf (" ", false, false).trimStart()
                             .startsWith (language == 0 ? "notas  " : "notes  "));
        }
    }

    ScopedLanguage english (1);
    const auto en = writeAnalysisReport (std::vector<std::vector<ScoreNote>> (table.size()), OrchestrationScores {}, Form {}, stats);
    EXPECT_FALSE (en.contains (juce::String::fromUTF8 ("Percusión")));
    EXPECT_FALSE (en.contains ("Clarinetes"));
    EXPECT_TRUE (en.contains ("  Clarinets 1+2 "));
}

TEST (AnalysisReport, WarningThresholdsAndEmptyOrchestras)
{
    OrchestrationScores calm;
    calm.clarity = 0.62;
    calm.polyphony = 0.78;
    calm.development = 0.55;
    calm.registerBalance = 0.55;
    calm.families = 0.55;
    calm.coverage = 0.55;
    const auto quiet = writeAnalysisReport (PartNoteLists {}, calm, Form {}, {});
    EXPECT_FALSE (quiet.contains ("Avisos"));
    EXPECT_TRUE (quiet.endsWith ("\nPartes (36):\n"));

    calm.polyphony = 0.3;
    EXPECT_FALSE (writeAnalysisReport (PartNoteLists {}, calm, Form {}, {}).contains ("Avisos"));

    auto low = calm;
    low.clarity = 0.6199;
    low.polyphony = 0.2999;
    low.coverage = 0.5;
    Form solos;
    solos.sections = { sectionOf ("Intro", 2, 0), sectionOf ("B", 2, -1), sectionOf ("C", 2, 36) };
    const auto warned = writeAnalysisReport (PartNoteLists {}, low, solos, computePartStats (PartNoteLists {}, partTable()));
    EXPECT_TRUE (warned.endsWith (juce::String::fromUTF8 (
        "\nPartes (36):\n"
        "  36 partes sin notas en esta orquestacion\n"
        "\nAvisos:\n"
        "  · poca claridad: demasiadas voces en el mismo registro que la guia\n"
        "  · polifonia baja: mucha sibizacion, prueba la textura balanced\n"
        "  · cobertura baja: pocas entradas y salidas reales de partes\n"
        "  · seccion Intro en solo: solo suena Flautas 1+2\n"
        "  · seccion C en solo: solo suena parte 36\n"))) << warned;

    ScopedLanguage english (1);
    low.polyphony = 0.81;
    const auto en = writeAnalysisReport (PartNoteLists {}, low, solos, {});
    EXPECT_TRUE (en.contains (juce::String::fromUTF8 ("  · high polyphony: the texture may saturate in a tutti\n")));
    EXPECT_TRUE (en.endsWith (juce::String::fromUTF8 ("  · section C solo: only part 36\n")));
}
