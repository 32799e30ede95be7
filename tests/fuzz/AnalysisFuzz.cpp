// Fuzz target: the reader of AI answers over arbitrary text. The first byte
// chooses the chapter's paragraph count; the rest is the answer.

#include "book/Analisis.h"
#include "book/JsonValue.h"
#include "book/MoodPresets.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
    void check (bool condition)
    {
        if (! condition)
            std::abort();
    }

    bool isPresetKey (const std::string& key)
    {
        int32_t index = 0;
        return key.empty() || (corvel::findMoodPresetByName (key, index) && key == corvel::moodPresetAt (index).key);
    }

    /** The invariants of an analysis that the reader gives as ok. */
    void checkAnalysis (const corvel::Analisis& a, int32_t paragraphs)
    {
        check (! a.escenas.empty());
        int32_t next = 0;
        for (const auto& s : a.escenas)
        {
            check (s.desde == next && s.desde <= s.hasta);
            next = s.hasta + 1;
            check (s.valencia >= -1.0 && s.valencia <= 1.0);
            check (s.activacion >= 0.0 && s.activacion <= 1.0);
            check (s.tension >= 0.0 && s.tension <= 1.0);
            check (s.ritmo == "lento" || s.ritmo == "medio" || s.ritmo == "rapido");
            check (s.modo.empty() || s.modo == "mayor" || s.modo == "menor");
            check (isPresetKey (s.receta));
            check (s.personajes.size() <= corvel::maxSceneCharacters);
            for (const auto& name : s.personajes)
                check (! name.empty() && name.find ('\0') == std::string::npos);
            check (s.resumen.find ('\0') == std::string::npos && s.lugar.find ('\0') == std::string::npos);
        }
        check (next == paragraphs);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int32_t paragraphs = 1 + data[0] % 40;
    const std::string reply (reinterpret_cast<const char*> (data + 1), size - 1);

    const auto analysis = corvel::parseAnalysisReply (reply, paragraphs);
    if (! analysis.ok)
    {
        check (! analysis.error.empty());
        return 0;
    }
    checkAnalysis (analysis, paragraphs);

    // What is written reads back as the same plan: valid JSON, no repairs.
    const auto written = corvel::writeAnalysisJson (analysis);
    const auto again = corvel::parseAnalysisReply (written, paragraphs);
    check (again.ok && again.warnings.empty() && again.escenas.size() == analysis.escenas.size());
    for (size_t i = 0; i < again.escenas.size(); ++i)
    {
        const auto& a = analysis.escenas[i];
        const auto& b = again.escenas[i];
        check (a.desde == b.desde && a.hasta == b.hasta && a.ritmo == b.ritmo && a.modo == b.modo && a.receta == b.receta);
        check (std::fabs (a.valencia - b.valencia) <= 0.005 + 1e-9 && std::fabs (a.tension - b.tension) <= 0.005 + 1e-9);
    }
    return 0;
}
