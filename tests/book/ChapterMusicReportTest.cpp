/*
 * Checks the text report describeChapterMusic builds for a chapter session. A golden file is
 * compared per language, then single lines are probed for each edge. fillReportCase builds a
 * three-scene session whose per-scene lists differ in length, so fallbacks and missing entries all
 * show up in the scene lines. Each test makes its own host and session, then fills it before
 * reading the report.
 */
#include "SessionTestHost.h"

#include "../TestEnvironment.h"
#include "engine/Scales.h"

#include <gtest/gtest.h>

using namespace corvel;
using testing_support::SessionTestHost;

namespace
{
    // Builds a section with the denominator fixed at 4, so a numerator of 6 reports as 6/4.
    Section section (const char* name, int32_t bars, int32_t numerator, int32_t tempo, int32_t energy, int32_t keyOffset)
    {
        Section s;
        s.name = name;
        s.bars = bars;
        s.timeNumerator = numerator;
        s.timeDenominator = 4;
        s.tempo = tempo;
        s.energy = energy;
        s.keyOffset = keyOffset;
        return s;
    }

    /** Three scenes that together reach every branch of a scene line. */
    void fillReportCase (SesionLibro& session)
    {
        session.nombre = "Capitulo suelto";
        session.capitulo.titulo = "La tormenta";
        auto& plan = session.plan;
        plan.form.sections = { section ("Calma", 8, 3, 72, -1, 0),
                               section ("Tormenta", 12, 4, 96, 9, 2),
                               section ("Regreso", 6, 6, 60, 4, 0) };
        plan.sceneScales = { 2, 1 };     // shorter than the sections: the third uses homeScale
        plan.homeScale = 5;
        plan.tonic = -3;
        plan.readingSeconds = 92.5;
        plan.musicSeconds = 101.49;
        // The third scene has no lead theme, and the first place is a bare "@", so both "nothing
        // to name" paths are exercised.
        plan.leadThemes = { "Ana", "@Puerto", "" };
        plan.otherThemes = { { "Luis", "Marta" }, { "Luis" }, { "Nadie" } };
        plan.placeThemes = { "@", "@Faro", "@Faro" };
        // Only two scenes get motif lists. The second list is long enough that its line ends in an
        // ellipsis, as EdgesOfASceneLine checks.
        session.motivosEscena = { { 0, 2, 7 }, { 0, 1, 2, 3, 4, 5, 6, 7, 1 } };
        SectionHarmony first;
        first.name = "Calma";
        first.bars = 8;
        // Keys -3 and 11 test how out-of-range pitch classes are named, and the second section has
        // an empty chord list.
        first.key = -3;
        first.chords = { "Am", "F", "E7" };
        SectionHarmony second;
        second.name = "Tormenta";
        second.bars = 12;
        second.key = 11;
        second.chords = {};
        session.acordesEscena = { first, second };
    }
}

TEST (ChapterMusicReport, GoldenSpanishAndEnglish)
{
    SessionTestHost host;
    SesionLibro session (host);
    fillReportCase (session);
    // expectGoldenText compares the whole report against a stored text file.
    testing_support::expectGoldenText (describeChapterMusic (session), "book/chapter_music_report_es.txt");
    {
        testing_support::ScopedLanguage english (1);
        testing_support::expectGoldenText (describeChapterMusic (session), "book/chapter_music_report_en.txt");
    }
}

TEST (ChapterMusicReport, EdgesOfASceneLine)
{
    SessionTestHost host;
    SesionLibro session (host);
    fillReportCase (session);
    const auto text = describeChapterMusic (session);
    const auto line = [&text] (int i) { return juce::StringArray::fromLines (text)[i]; };

    EXPECT_EQ (line (0), "La tormenta");
    // The reading time of 92.5 s prints as 93 and the music time of 101.49 s prints as 101, both
    // rounded to whole seconds.
    EXPECT_EQ (line (1), juce::String::fromUTF8 ("Lectura 93 s, música 101 s. Tónica La."));
    EXPECT_TRUE (line (3).contains (", auto, tema de Ana (se turna con Luis, Marta)")) << line (3);
    EXPECT_FALSE (line (3).contains ("contracanto"));                  // a lone "@" has no place
    // The second section's energy of 9 reads as ff, and its keyOffset of 2 reads as a tone up.
    EXPECT_TRUE (line (4).contains (", ff, un tono arriba")) << line (4);
    EXPECT_TRUE (line (4).contains ("tema del lugar: Puerto (se turna con Luis), contracanto del lugar: Faro")) << line (4);
    EXPECT_TRUE (line (4).endsWith (juce::String::fromUTF8 (" → desplazado → vuelve …"))) << line (4);
    EXPECT_FALSE (line (5).contains ("Faro"));                         // no lead theme: no turns, no countermelody
    // The third section's energy of 4 reads as mf.
    EXPECT_TRUE (line (5).contains (", mf")) << line (5);

    // Without chords the block and its blank line are left out.
    session.acordesEscena.clear();
    const auto withoutChords = describeChapterMusic (session);
    EXPECT_FALSE (withoutChords.contains ("Acordes"));
    // The third scene has no entry in sceneScales, which holds only two, so its line names
    // scaleNames()[5], the homeScale.
    EXPECT_TRUE (withoutChords.endsWith (juce::String::fromUTF8 (" …\nRegreso: 6 compases de 6/4 a 60 bpm, ") + scaleNames()[5] + ", mf\n"))
        << withoutChords;

    // With no chapter title, the session name heads the report.
    session.capitulo.titulo.clear();
    EXPECT_TRUE (describeChapterMusic (session).startsWith ("Capitulo suelto\n"));
}

// Checks that only a bar count of exactly 1 takes the singular, in both languages.
TEST (ChapterMusicReport, AOneBarSceneReadsInTheSingular)
{
    SessionTestHost host;
    SesionLibro session (host);
    fillReportCase (session);
    struct Case { int32_t bars; int language; const char* expected; };
    const Case cases[] = {
        { 1, 0, "Regreso: 1 compás de 6/4 a 60 bpm, " },
        { 1, 1, "Regreso: 1 bar of 6/4 at 60 bpm, " },
        { 2, 0, "Regreso: 2 compases de 6/4 a 60 bpm, " },
        { 2, 1, "Regreso: 2 bars of 6/4 at 60 bpm, " },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        session.plan.form.sections[2].bars = c.bars;
        // The language is set per case and restored when each iteration ends.
        testing_support::ScopedLanguage language (c.language);
        const auto lines = juce::StringArray::fromLines (describeChapterMusic (session));
        EXPECT_TRUE (lines[5].startsWith (juce::String::fromUTF8 (c.expected))) << lines[5];
    }
}
