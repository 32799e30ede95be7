// Times the composition of a 20-scene chapter (structure, themes, score,
// curves, timeline, reading-time map) for each of the twelve recipes and
// prints the median; then measures the score's soundness over many plans:
// the share of strong-beat theme notes that belong to the sounding chord and
// the number of notes outside their part's range.

#include "book/ChapterMusic.h"
#include "book/ChapterScore.h"
#include "book/MoodPresets.h"
#include "book/ScoreHelpers.h"
#include "book/SyncMap.h"
#include "engine/BarMap.h"
#include "engine/MelodyGenerator.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace
{
    // Builds a chapter of identical eight-word paragraphs, each starting where the one before
    // ended. Reading times cycle 6, 7, 8, 9 and 10 s, and segundos is their sum: five paragraphs
    // give 40 s.
    corvel::TextoCapitulo chapterOf (int32_t paragraphs)
    {
        corvel::TextoCapitulo c;
        double t = 0;
        for (int32_t i = 0; i < paragraphs; ++i)
        {
            corvel::ParrafoCapitulo p;
            p.texto = "Una frase de lectura con unas cuantas palabras";
            p.palabras = 8;
            p.inicio_lectura = t;
            p.duracion_lectura = 6.0 + (i % 5);
            t += p.duracion_lectura;
            c.parrafos.push_back (p);
        }
        c.segundos = t;
        return c;
    }

    // Each scene covers perScene consecutive paragraphs: with 4 per scene, scene 2 spans
    // paragraphs 8 to 11. Values are drawn from random in a fixed order, so the same seed always
    // gives the same analysis. The two characters may be the same name.
    corvel::Analisis analysisOf (int32_t scenes, int32_t perScene, std::mt19937& random)
    {
        static const char* names[] { "Ana", "Bruno", "Carmen", "Diego", "Elena" };
        corvel::Analisis a;
        a.ok = true;
        for (int32_t i = 0; i < scenes; ++i)
        {
            corvel::Escena s;
            s.desde = i * perScene;
            s.hasta = i * perScene + perScene - 1;
            // random() % 201 gives 0 to 200, and dividing by 100 and subtracting 1 maps that to
            // -1.0 to 1.0 in steps of 0.01.
            s.valencia = (int32_t) (random() % 201) / 100.0 - 1.0;
            s.activacion = (random() % 101) / 100.0;
            s.tension = (random() % 101) / 100.0;
            s.personajes = { names[random() % 5], names[random() % 5] };
            s.lugar = random() % 2 ? "Bosque" : "Casa";
            a.escenas.push_back (s);
        }
        return a;
    }
}

int main()
{
    constexpr int32_t scenes = 20, perScene = 4;
    // 20 scenes of 4 paragraphs need 80 paragraphs, so the timed analysis covers the chapter
    // exactly.
    const auto chapter = chapterOf (scenes * perScene);

    std::vector<double> millis, melodyMillis;
    for (int32_t recipe = 0; recipe < corvel::moodPresetCount; ++recipe)
    {
        // Every recipe is reseeded with the same value, so all recipes plan the same analysis and
        // their times differ only by recipe.
        std::mt19937 random (1234);
        const auto analysis = analysisOf (scenes, perScene, random);
        corvel::PlanOptions options;
        options.recipe = corvel::moodPresetAt (recipe).key;
        // The timed span covers the plan, the score with seed 42, the sync map and both of its
        // text forms. The melody work is timed separately below.
        const auto start = std::chrono::steady_clock::now();
        const auto plan = corvel::structureFromAnalysis (chapter, analysis, options);
        const auto music = corvel::composeChapterScore (plan, 42, defaultPercussionMap());
        const auto map = corvel::computeSyncMap (chapter, analysis.escenas, plan);
        const auto csv = corvel::writeSyncMapCsv (map);
        const auto json = corvel::writeSyncMapJson (map);
        const auto end = std::chrono::steady_clock::now();
        millis.push_back (std::chrono::duration<double, std::milli> (end - start).count());

        // The share of the melody generator: the base melody and every theme.
        const auto melodyStart = std::chrono::steady_clock::now();
        MelodyGenSettings base;
        base.tonic = plan.tonic;
        base.stepPreference = 0.8;
        base.style = 2;
        base.learnedStyle = false;
        auto notes = generateBestMelody (base, 42, 480, 12);
        for (const auto& name : plan.themeNames)
            notes = corvel::createTheme (name, plan.tonic, 480);
        melodyMillis.push_back (std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - melodyStart).count());
        // An empty score, CSV or JSON ends the program with status 1 before anything is printed.
        if (music.parts.empty() || csv.empty() || json.empty())
            return 1;
    }
    std::sort (millis.begin(), millis.end());
    std::sort (melodyMillis.begin(), melodyMillis.end());
    // With the twelve sorted times, the median is the mean of the sixth and seventh values,
    // indices 5 and 6.
    std::printf ("chapter of %d scenes: median %.2f ms (fastest %.2f, slowest %.2f) over 12 recipes\n", scenes,
                 (millis[5] + millis[6]) / 2.0, millis.front(), millis.back());
    std::printf ("  of which the base melody and themes (12 candidates each): median %.2f ms\n",
                 (melodyMillis[5] + melodyMillis[6]) / 2.0);

    // Soundness over 200 plans for each recipe.
    int64_t strong = 0, inChord = 0, outside = 0, notes = 0;
    for (int32_t recipe = 0; recipe < corvel::moodPresetCount; ++recipe)
        for (int32_t n = 0; n < 200; ++n)
        {
            // Each recipe and plan gets its own seed, e.g. recipe 3 plan 17 uses 3017, so the
            // plans differ from one another but repeat from run to run.
            std::mt19937 random ((uint32_t) (recipe * 1000 + n));
            // Three to six scenes of three paragraphs each, drawn from the same generator after
            // the scene count.
            const auto analysis = analysisOf (3 + (int32_t) (random() % 4), 3, random);
            corvel::PlanOptions options;
            options.recipe = corvel::moodPresetAt (recipe).key;
            const auto plan = corvel::structureFromAnalysis (chapter, analysis, options);
            corvel::ThemeStore themes (plan.tonic, 480);
            std::vector<corvel::SceneScoreInput> inputs;
            // The plan's per-scene lists are read at each section's index, so they must hold one
            // entry per section of the form.
            for (size_t i = 0; i < plan.form.sections.size(); ++i)
            {
                corvel::SceneScoreInput in;
                in.recipeIndex = plan.scenePresets[i];
                in.scale = plan.sceneScales[i];
                in.keyPitchClass = corvel::pitchClass (plan.tonic + plan.form.sections[i].keyOffset);
                in.tension = plan.sceneTensions[i];
                in.leadTheme = themes.themeFor (plan.leadThemes[i]);
                for (const auto& other : plan.otherThemes[i])
                    if (const auto* t = themes.themeFor (other))
                        in.otherThemeList.push_back (t);
                in.placeTheme = themes.themeFor (plan.placeThemes[i]);
                inputs.push_back (in);
            }
            // The plan number n is the score's seed, so each of the 200 plans of a recipe also
            // gets a different score.
            const auto score = corvel::writeChapterScore (plan, inputs, {}, plan.tonic, 0, 480, n, defaultPercussionMap());
            const auto bars = buildBarMap (plan.form, 480, 4, 4);
            // Counts every note of parts 0 to 23 and checks its pitch against that part's range; a
            // pitch equal to either bound is inside the range.
            for (int32_t part = 0; part < 24; ++part)
                for (const auto& note : score.parts[(size_t) part])
                {
                    ++notes;
                    const auto [low, high] = corvel::partRange (part);
                    outside += note.pitch < low || note.pitch > high ? 1 : 0;
                }
            for (int32_t part : corvel::moodPresetAt (recipe).themeParts)
                for (const auto& note : score.parts[(size_t) part])
                {
                    // Only notes starting exactly on a bar's first tick count as strong-beat
                    // notes: a note one beat later in the same bar is skipped.
                    if (bars.barStart (bars.barIndexAt (note.start)) != note.start)
                        continue;
                    // The first chord whose span holds the note's start is used. A note that no
                    // chord covers is not counted at all.
                    for (const auto& chord : score.chords)
                        if (note.start >= chord.start && note.start < chord.start + chord.length)
                        {
                            const int32_t third = chord.minor ? 3 : 4;
                            // The interval from the chord's root is reduced to a pitch class: note
                            // 64 over root 60 gives 4, the third of a major chord.
                            const int32_t pc = corvel::pitchClass (note.pitch - chord.root);
                            ++strong;
                            // the record keeps root and third; the fifth may be diminished or augmented
                            inChord += pc == 0 || pc == third || pc == 7 || pc == 6 || pc == 8 ? 1 : 0;
                            break;
                        }
                }
        }
    // The percentage falls back to 0 when no strong-beat notes were found, which avoids dividing
    // by zero.
    std::printf ("soundness over 200 plans x 12 recipes: %lld of %lld strong-beat theme notes in the chord (%.1f %%); "
                 "%lld of %lld notes outside their part's range\n",
                 (long long) inChord, (long long) strong, strong > 0 ? 100.0 * inChord / strong : 0.0,
                 (long long) outside, (long long) notes);
    return 0;
}
