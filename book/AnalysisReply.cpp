// Reading an answer into a chapter analysis, with the repairs that make its
// scenes cover the chapter.

#include "book/Analisis.h"

#include "book/JsonValue.h"
#include "book/MoodPresets.h"
#include "book/TextHelpers.h"
#include "engine/Arithmetic.h"
#include "language/Translation.h"

#include <algorithm>
#include <cmath>

namespace corvel
{

namespace
{
    /** Paragraph numbers beyond this are nonsense; the clamp keeps rounding in range. */
    constexpr double paragraphNumberLimit = 1000000.0;

    std::string t (const char* spanish) { return translate (spanish); }

    std::optional<double> numberOf (const JsonValue* value)
    {
        double number = 0.0;
        if (value != nullptr && value->asNumber (number))
            return number;
        return std::nullopt;
    }

    /** A member's text, cleaned of control and direction characters. */
    std::string textOf (const JsonValue& item, const char* key)
    {
        const auto* value = item.find (key);
        return value != nullptr ? cleanAnswerText (value->asText()) : std::string();
    }

    /** A name as the workflow keeps it: trimmed, without the "@" that marks
        places; empty when nothing but replacement characters is left. */
    std::string cleanName (const std::string& raw)
    {
        auto name = trimText (cleanAnswerText (raw));
        if (! name.empty() && name[0] == '@')
            name = trimText (name.substr (1));
        std::string rest = name;
        for (size_t at; (at = rest.find ("\xef\xbf\xbd")) != std::string::npos;)
            rest.erase (at, 3);
        if (trimText (rest).empty())
            return {};
        return name;
    }

    std::vector<std::string> readCharacters (const JsonValue& value)
    {
        std::vector<std::string> pieces;
        if (value.kind == JsonValue::arrayKind)
        {
            for (const auto& element : value.elements)
                pieces.push_back (element.asText());
        }
        else
        {
            const auto text = value.asText();
            size_t start = 0;
            for (;;)
            {
                const size_t comma = text.find (',', start);
                pieces.push_back (text.substr (start, comma == std::string::npos ? std::string::npos : comma - start));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        }

        std::vector<std::string> names;
        for (const auto& piece : pieces)
        {
            if (names.size() >= maxSceneCharacters)
                break;
            auto name = cleanName (piece);
            if (! name.empty())
                names.push_back (std::move (name));
        }
        return names;
    }

    double clampedNumber (const JsonValue& item, const char* key, double lo, double hi, double fallback)
    {
        const auto number = numberOf (item.find (key));
        return number ? std::clamp (*number, lo, hi) : fallback;
    }

    void readSceneFields (const JsonValue& item, Escena& scene, std::vector<std::string>& warnings)
    {
        if (item.find ("resumen") != nullptr)  scene.resumen = textOf (item, "resumen");
        scene.valencia = clampedNumber (item, "valencia", -1.0, 1.0, scene.valencia);
        scene.activacion = clampedNumber (item, "activacion", 0.0, 1.0, scene.activacion);
        scene.tension = clampedNumber (item, "tension", 0.0, 1.0, scene.tension);
        if (item.find ("ritmo") != nullptr)    scene.ritmo = normaliseRitmo (textOf (item, "ritmo"));
        if (item.find ("ambiente") != nullptr) scene.ambiente = textOf (item, "ambiente");
        if (item.find ("lugar") != nullptr)    scene.lugar = cleanName (textOf (item, "lugar"));
        if (const auto* characters = item.find ("personajes"))
            scene.personajes = readCharacters (*characters);
        if (item.find ("modo") != nullptr)     scene.modo = normaliseModo (textOf (item, "modo"));
        if (item.find ("receta") != nullptr)
        {
            const auto recipe = textOf (item, "receta");
            int32_t index = 0;
            if (findMoodPresetByName (recipe, index))
                scene.receta = moodPresetAt (index).key;
            else if (! recipe.empty())
                warnings.push_back (t ("La receta \"") + recipe + t ("\" no existe: se elige por la emoción de la escena."));
        }
    }

    /** The first object, by position, that reads whole and has "escenas":
        found in one pass over the reply, then read into values alone. */
    const JsonValue* findAnswer (const std::string& reply, JsonValue& holder, const std::function<bool()>& shouldStop)
    {
        size_t cursor = findObjectWithKey (reply, "escenas", shouldStop);
        if (cursor == std::string::npos || ! parseJsonValue (reply, cursor, 0, holder)
            || holder.kind != JsonValue::objectKind || holder.find ("escenas") == nullptr)
            return nullptr;
        return &holder;
    }

    /** 0 when the reply numbers its paragraphs from 0 (smallest exactly 0,
        largest within the chapter's 0-based range), else 1. */
    int32_t numberingBase (const JsonValue& scenes, int32_t paragraphCount)
    {
        bool any = false;
        double lo = 0.0, hi = 0.0;
        for (const auto& item : scenes.elements)
        {
            if (item.kind != JsonValue::objectKind)
                continue;
            const auto from = numberOf (item.find ("desde"));
            if (! from)
                continue;
            const double to = numberOf (item.find ("hasta")).value_or (*from);
            lo = any ? std::min ({ lo, *from, to }) : std::min (*from, to);
            hi = any ? std::max ({ hi, *from, to }) : std::max (*from, to);
            any = true;
        }
        return any && lo == 0.0 && hi <= paragraphCount - 1 ? 0 : 1;
    }

    void coverChapter (std::vector<Escena>& scenes, int32_t paragraphCount, std::vector<std::string>& warnings)
    {
        std::stable_sort (scenes.begin(), scenes.end(), [] (const Escena& a, const Escena& b) { return a.desde < b.desde; });

        if (scenes.front().desde != 0)
        {
            warnings.push_back (t ("Los primeros párrafos no tenían escena: se unen a la primera."));
            scenes.front().desde = 0;
        }

        std::vector<Escena> kept;
        kept.reserve (scenes.size());
        kept.push_back (std::move (scenes.front()));
        for (size_t i = 1; i < scenes.size(); ++i)
        {
            auto& s = scenes[i];
            auto& p = kept.back();
            if (p.hasta + 1 < s.desde)
            {
                warnings.push_back (t ("Hueco entre los párrafos ") + std::to_string (p.hasta + 1) + t (" y ")
                                    + std::to_string (s.desde + 1) + t (": se une a la escena anterior."));
                p.hasta = s.desde - 1;
            }
            else if (p.hasta >= s.desde)
            {
                warnings.push_back (t ("Dos escenas se solapan en el párrafo ") + std::to_string (s.desde + 1) + t (": se corrige."));
                s.desde = p.hasta + 1;
                if (s.hasta < s.desde)
                    continue;
            }
            kept.push_back (std::move (s));
        }

        if (kept.back().hasta != paragraphCount - 1)
        {
            warnings.push_back (t ("Los últimos párrafos no tenían escena: se unen a la última."));
            kept.back().hasta = paragraphCount - 1;
        }
        scenes = std::move (kept);
    }
}

Analisis parseAnalysisReply (const std::string& reply, int32_t paragraphCount)
{
    return parseAnalysisReply (reply, paragraphCount, {});
}

Analisis parseAnalysisReply (const std::string& reply, int32_t paragraphCount, const std::function<bool()>& shouldStop)
{
    Analisis analysis;
    if (paragraphCount <= 0)
    {
        analysis.error = t ("El capítulo no tiene párrafos.");
        return analysis;
    }

    JsonValue holder;
    const JsonValue* answer = findAnswer (reply, holder, shouldStop);
    if (answer == nullptr && shouldStop && shouldStop())
        return analysis;
    if (answer == nullptr)
    {
        analysis.error = t ("La respuesta no contiene un objeto JSON con \"escenas\". Comprueba que se ha copiado entera.");
        return analysis;
    }

    if (const auto* tone = answer->find ("tono_general"))
        analysis.tono_general = cleanAnswerText (tone->asText());
    if (const auto* genre = answer->find ("genero_musical"))
    {
        const auto text = cleanAnswerText (genre->asText());
        if (const auto key = findGenre (text))
            analysis.genero_musical = *key;
        else if (! text.empty())
            analysis.warnings.push_back (t ("El género \"") + text + t ("\" no está en la lista: se elige por el análisis."));
    }

    const JsonValue& scenes = *answer->find ("escenas");
    if (scenes.kind != JsonValue::arrayKind)
    {
        analysis.error = t ("\"escenas\" no es una lista.");
        return analysis;
    }

    const int32_t base = numberingBase (scenes, paragraphCount);
    if (base == 0)
        analysis.warnings.push_back (t ("Los párrafos venían numerados desde 0: se corrige."));

    for (const auto& item : scenes.elements)
    {
        if (item.kind != JsonValue::objectKind)
            continue;
        const auto* fromValue = item.find ("desde");
        const auto from = numberOf (fromValue);
        if (! from)
        {
            // A paragraph number that cannot be read (too large for a number,
            // "NaN", a word) drops its scene, never the whole answer.
            if (fromValue != nullptr)
                analysis.warnings.push_back (t ("Una escena no tiene un número de párrafo válido y se descarta."));
            continue;
        }
        const double d = std::clamp (*from, -paragraphNumberLimit, paragraphNumberLimit);
        const double h = std::clamp (numberOf (item.find ("hasta")).value_or (*from), -paragraphNumberLimit, paragraphNumberLimit);
        int32_t first = roundHalfAway (d) - base, last = roundHalfAway (h) - base;
        if (last < first)
            std::swap (first, last);
        if (last < 0 || first >= paragraphCount)
        {
            analysis.warnings.push_back (t ("Una escena (párrafos ") + std::to_string (static_cast<int64_t> (d)) + "-"
                                         + std::to_string (static_cast<int64_t> (h)) + t (") cae fuera del capítulo y se descarta."));
            continue;
        }
        Escena scene;
        scene.desde = std::max (first, 0);
        scene.hasta = std::min (last, paragraphCount - 1);
        readSceneFields (item, scene, analysis.warnings);
        analysis.escenas.push_back (std::move (scene));
    }

    if (analysis.escenas.empty())
    {
        analysis.error = t ("Ninguna escena tiene párrafos válidos (\"desde\", \"hasta\").");
        return analysis;
    }

    coverChapter (analysis.escenas, paragraphCount, analysis.warnings);
    analysis.ok = true;
    return analysis;
}

} // namespace corvel
