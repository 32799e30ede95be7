/*
 * Checks the map from chapter paragraphs to music seconds. computeSyncMap rows are compared with
 * tick positions on the plan's timeline, and paragraphAtMusicTime is looked up both ways. The CSV
 * and JSON writers are read back with Python's csv and json modules. The seconds are also compared
 * against a tempo map written to a MIDI file and summed by a mido script. The helpers build a
 * six-paragraph chapter with one scene break, a plan from an analysis holding the given scenes,
 * and the timeline that plan implies.
 */
#include "book/SyncMap.h"
#include "engine/Timeline.h"
#include "export/MidiFileWriter.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace
{
    // The bounds are 0-based inclusive paragraph indexes: (0, 2) and (3, 5) cover all six
    // paragraphs.
    corvel::Escena sceneOf (int32_t desde, int32_t hasta, double tension = 0.4)
    {
        corvel::Escena s;
        s.desde = desde;
        s.hasta = hasta;
        s.receta = "inspirador";
        s.tension = tension;
        return s;
    }

    /** Six paragraphs, a scene break before the fourth. */
    corvel::TextoCapitulo chapter()
    {
        std::string text;
        for (int32_t i = 0; i < 6; ++i)
        {
            // This break makes paragraph 3 carry `separador` 1.
            if (i == 3)
                text += "* * *\n\n";
            // Paragraph 4 starts with "=", a comma and quotes, which exercises how the CSV and
            // JSON writers store the start of a paragraph.
            text += i == 4 ? "=SUMA(1,2) dijo \"hola\", y se fue con todos los demás al fondo.\n\n"
                           : "Uno dos tres cuatro cinco seis siete ocho nueve diez once doce trece catorce quince.\n\n";
        }
        return corvel::splitIntoParagraphs (text, {});
    }

    corvel::ChapterPlan planFor (const corvel::TextoCapitulo& c, const std::vector<corvel::Escena>& scenes)
    {
        corvel::Analisis a;
        a.ok = true;
        a.escenas = scenes;
        return corvel::structureFromAnalysis (c, a, {});
    }

    Timeline timelineOf (const corvel::ChapterPlan& plan)
    {
        // Uses the first section's tempo, or 80 when that is not positive, in 4/4 at 480 ticks per
        // quarter.
        const int32_t tempo = plan.form.sections.front().tempo > 0 ? plan.form.sections.front().tempo : 80;
        return buildTimeline (plan.form, tempo, 4, 4, 480, plan.tonic, corvel::isMinorLikeScale (plan.homeScale));
    }

    // Collects the command's whole standard output. The exit status is discarded, so a failure
    // shows only as unexpected output; callers add 2>&1 so Python errors appear in it.
    std::string run (const std::string& command)
    {
        std::string out;
        if (auto* pipe = popen (command.c_str(), "r"))
        {
            char buffer[4096];
            while (size_t n = fread (buffer, 1, sizeof (buffer), pipe))
                out.append (buffer, n);
            pclose (pipe);
        }
        return out;
    }
}

TEST (SyncMap, ParagraphsFollowTheirScenesThroughTheTempoMap)
{
    const auto c = chapter();
    ASSERT_EQ (c.parrafos.size(), 6u);
    ASSERT_EQ (c.parrafos[3].separador, 1);
    const std::vector<corvel::Escena> scenes { sceneOf (0, 2), sceneOf (3, 5) };
    const auto plan = planFor (c, scenes);
    const auto map = corvel::computeSyncMap (c, scenes, plan);
    const auto timeline = timelineOf (plan);
    ASSERT_EQ (map.size(), 6u);
    EXPECT_EQ (map[0].segundo_musica, 0.0);
    EXPECT_EQ (map[3].escena, 1);

    // After the break the paragraph sits 2.0 s of reading into its scene's span.
    const auto& section = timeline.sections[1];
    // The map places a paragraph in its section in proportion to reading time. Ticks into the
    // section, divided by the section's length in ticks and multiplied by the scene's reading
    // span, give the reading seconds.
    const double tick = c.paragraphStartTick (scenes[1], section, 3);
    const double span = c.paragraphEndSecond (5) - c.paragraphEndSecond (2);
    EXPECT_NEAR ((tick - section.start) / (section.bars * (double) section.ticksPerBar) * span, 2.0, 1e-9);
    EXPECT_DOUBLE_EQ (map[3].segundo_musica, ticksToSeconds (timeline, tick));

    // Times before the start give paragraph 0, and times past the end give the last paragraph. One
    // tick before section 1 still falls on paragraph 2, the last paragraph of scene 0.
    EXPECT_EQ (c.paragraphAtMusicTime (scenes, timeline, -100.0), 0);
    EXPECT_EQ (c.paragraphAtMusicTime (scenes, timeline, section.start - 1.0), 2);
    EXPECT_EQ (c.paragraphAtMusicTime (scenes, timeline, tick), 3);
    EXPECT_EQ (c.paragraphAtMusicTime (scenes, timeline, 1.0e9), 5);

    // Three scenes over a two-section form: rows for two, no paragraph at any tick.
    const std::vector<corvel::Escena> three { sceneOf (0, 1), sceneOf (2, 3), sceneOf (4, 5) };
    const auto rows = corvel::computeSyncMap (c, three, plan);
    // Only paragraphs 0–3 get rows, because scene 2 has no section.
    ASSERT_EQ (rows.size(), 4u);
    EXPECT_EQ (rows.back().escena, 1);
    EXPECT_EQ (c.paragraphAtMusicTime (three, timeline, 0.0), -1);

    // An empty chapter or an empty plan gives no rows, and an empty map writes only the CSV header
    // or an empty JSON array.
    EXPECT_TRUE (corvel::computeSyncMap ({}, scenes, plan).empty());
    EXPECT_TRUE (corvel::computeSyncMap (c, scenes, {}).empty());
    EXPECT_EQ (corvel::writeSyncMapCsv ({}), "parrafo,escena,segundo_lectura,segundo_musica,inicio\n");
    EXPECT_EQ (corvel::writeSyncMapJson ({}), "[\n]\n");
}

TEST (SyncMap, CsvAndJsonReadBackWithPython)
{
    const auto c = chapter();
    const std::vector<corvel::Escena> scenes { sceneOf (0, 2), sceneOf (3, 5) };
    const auto map = corvel::computeSyncMap (c, scenes, planFor (c, scenes));
    const auto folder = testing_support::freshFolder ("syncmap");
    const auto csv = corvel::writeSyncMapCsv (map);
    // Line endings must be LF only.
    EXPECT_EQ (csv.find ('\r'), std::string::npos);
    ASSERT_TRUE (folder.getChildFile ("mapa.csv").replaceWithData (csv.data(), csv.size()));
    const auto json = corvel::writeSyncMapJson (map);
    ASSERT_TRUE (folder.getChildFile ("mapa.json").replaceWithData (json.data(), json.size()));

    const auto script = folder.getChildFile ("read.py");
    ASSERT_TRUE (script.replaceWithText (
        "import csv, json, sys\n"
        "d = sys.argv[1]\n"
        "rows = list(csv.reader(open(d + '/mapa.csv', newline='', encoding='utf-8')))\n"
        "objs = json.load(open(d + '/mapa.json', encoding='utf-8'))\n"
        "assert rows[0] == ['parrafo','escena','segundo_lectura','segundo_musica','inicio']\n"
        "assert len(rows) == len(objs) + 1\n"
        "for r, o in zip(rows[1:], objs):\n"
        "    assert int(r[0]) == o['parrafo'] and int(r[1]) == o['escena']\n"
        "    assert abs(float(r[3]) - o['segundo_musica']) < 1e-9\n"
        "print(rows[5][4])\n"
        "print(objs[4]['inicio'])\n"));
    const auto out = run ("/usr/bin/python3 '" + script.getFullPathName().toStdString() + "' '"
                          + folder.getFullPathName().toStdString() + "' 2>&1");
    // The CSV cell comes back with a leading apostrophe before "=", while JSON keeps the text as
    // written. Both are cut to "…y se fue...".
    EXPECT_EQ (out, "'=SUMA(1,2) dijo \"hola\", y se fue...\n"
                    "=SUMA(1,2) dijo \"hola\", y se fue...\n");
}

TEST (SyncMap, SecondsAgreeWithTheExportedTempoMap)
{
    // Long enough for the closing ritardando to lie inside the last scene.
    std::string text;
    for (int32_t i = 0; i < 30; ++i)
        text += "Una frase de lectura tranquila con bastantes palabras para durar un poco.\n\n";
    const auto c = corvel::splitIntoParagraphs (text, {});
    const std::vector<corvel::Escena> scenes { sceneOf (0, 9), sceneOf (10, 19, 0.8), sceneOf (20, 29) };
    const auto plan = planFor (c, scenes);
    const auto map = corvel::computeSyncMap (c, scenes, plan);
    const auto timeline = timelineOf (plan);
    // The closing ritardando adds tempo points inside the last scene, so the test also checks
    // seconds under changing tempo.
    ASSERT_FALSE (timeline.ritardando.empty());

    BounceModel model;
    model.ppq = 480;
    // One meter and one tempo event per section start, plus one at each ritardando point using the
    // timeline's tempo there.
    for (const auto& s : timeline.sections)
    {
        model.timeSignatures.push_back ({ s.start, s.numerator, s.denominator });
        model.tempoChanges.push_back ({ s.start, s.tempo });
    }
    for (const auto& point : timeline.ritardando)
        model.tempoChanges.push_back ({ point.tick, timeline.tempoAt (point.tick) });
    std::vector<uint8_t> bytes;
    // The script reads only set_tempo events, so only the tempo changes in the model bear on the
    // result.
    ASSERT_TRUE (buildMidiFileBytes ({ {} }, {}, { {} }, model, bytes));
    const auto folder = testing_support::freshFolder ("syncmidi");
    ASSERT_TRUE (folder.getChildFile ("musica.mid").replaceWithData (bytes.data(), bytes.size()));

    std::string ticks;
    std::vector<double> expected;
    for (int32_t p : { 0, 10, 20, 29 })
        for (const auto& e : map)
            if (e.parrafo == p)
            {
                // The paragraph's scene index picks both the scene and its matching timeline
                // section.
                ticks += " " + std::to_string (c.paragraphStartTick (scenes[(size_t) e.escena],
                                                                     timeline.sections[(size_t) e.escena], p));
                expected.push_back (e.segundo_musica);
            }
    const auto script = folder.getChildFile ("tempo.py");
    // The script sums seconds segment by segment: ticks times microseconds per beat, divided by
    // 1e6 and by ticks per beat. It starts from 500000, the MIDI default before any set_tempo
    // event.
    ASSERT_TRUE (script.replaceWithText (
        "import mido, sys\n"
        "f = mido.MidiFile(sys.argv[1])\n"
        "tempos = []\n"
        "for track in f.tracks:\n"
        "    t = 0\n"
        "    for m in track:\n"
        "        t += m.time\n"
        "        if m.type == 'set_tempo': tempos.append((t, m.tempo))\n"
        "tempos.sort(key=lambda x: x[0])\n"
        "for x in sys.argv[2:]:\n"
        "    x = float(x); s = 0.0; at = 0; tempo = 500000\n"
        "    for tick, value in tempos:\n"
        "        if tick >= x: break\n"
        "        s += (tick - at) * tempo / 1e6 / f.ticks_per_beat; at = tick; tempo = value\n"
        "    s += (x - at) * tempo / 1e6 / f.ticks_per_beat\n"
        "    print('%.4f' % s)\n"));
    const auto out = run ("/usr/bin/python3 '" + script.getFullPathName().toStdString() + "' '"
                          + folder.getChildFile ("musica.mid").getFullPathName().toStdString() + "'" + ticks);
    std::istringstream lines (out);
    for (double want : expected)
    {
        // Starts at -1 so that a missing output line fails the comparison.
        double seconds = -1;
        lines >> seconds;
        EXPECT_NEAR (seconds, want, 0.01);
    }
    // The last paragraph lies inside the ritardando: a map without it would be late.
    EXPECT_GT (map.back().segundo_musica, 0.0);
}
