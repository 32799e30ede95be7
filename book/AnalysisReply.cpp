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

    /** Values kept of one scene item or one top-level member: a scene has a
        dozen fields and three names; anything far beyond is padding, passed
        over unread. */
    constexpr uint64_t maxKeptValuesPerItem = 256;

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
        places; empty when nothing visible is left (blanks, format marks,
        replacement characters). */
    std::string cleanName (const std::string& raw)
    {
        auto name = trimText (cleanAnswerText (raw));
        if (! name.empty() && name[0] == '@')
            name = trimText (name.substr (1));
        if (! hasVisibleText (name))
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

    /** One item of "escenas" as read, before the numbering base is known;
        its scene, when it has one, is scenes[scene]. */
    struct SceneItem
    {
        bool badNumber = false;          ///< "desde" is there but gives no number
        double from = 0.0, to = 0.0;     ///< as read, not rounded
        size_t scene = 0;
        size_t firstWarning = 0, warningCount = 0; ///< its recipe warning, in the item warnings
    };

    struct SceneItems
    {
        std::vector<SceneItem> items;
        std::vector<Escena> scenes;
        std::vector<std::string> warnings;
        size_t maxScenes = 0;     ///< a chapter holds one scene per paragraph at most
        size_t maxItems = 0;      ///< and a few unreadable items besides
        int64_t dropped = 0;      ///< items beyond those, not kept
    };

    /** The items of "escenas" that are objects with a "desde", each read as
        it comes, so the array never sits in memory whole. Items beyond what
        the chapter can use are only counted. */
    void readSceneItem (const JsonValue& item, SceneItems& read)
    {
        if (item.kind != JsonValue::objectKind)
            return;
        const auto* fromValue = item.find ("desde");
        if (fromValue == nullptr)
            return;
        SceneItem entry;
        const auto from = numberOf (fromValue);
        if (read.items.size() >= read.maxItems || (from && read.scenes.size() >= read.maxScenes))
        {
            ++read.dropped;
            return;
        }
        if (! from)
        {
            entry.badNumber = true;
            read.items.push_back (entry);
            return;
        }
        entry.from = *from;
        entry.to = numberOf (item.find ("hasta")).value_or (*from);
        entry.scene = read.scenes.size();
        entry.firstWarning = read.warnings.size();
        read.scenes.emplace_back();
        readSceneFields (item, read.scenes.back(), read.warnings);
        entry.warningCount = read.warnings.size() - entry.firstWarning;
        read.items.push_back (entry);
    }

    /** 0 when the reply numbers its paragraphs from 0 (smallest exactly 0,
        largest within the chapter's 0-based range), else 1. */
    int32_t numberingBase (const std::vector<SceneItem>& items, int32_t paragraphCount)
    {
        bool any = false;
        double lo = 0.0, hi = 0.0;
        for (const auto& item : items)
        {
            if (item.badNumber)
                continue;
            lo = any ? std::min ({ lo, item.from, item.to }) : std::min (item.from, item.to);
            hi = any ? std::max ({ hi, item.from, item.to }) : std::max (item.from, item.to);
            any = true;
        }
        return any && lo == 0.0 && hi <= paragraphCount - 1 ? 0 : 1;
    }

    void coverChapter (std::vector<Escena>& scenes, int32_t paragraphCount, std::vector<std::string>& warnings)
    {
        const auto byStart = [] (const Escena& a, const Escena& b) { return a.desde < b.desde; };
        if (! std::is_sorted (scenes.begin(), scenes.end(), byStart))   // answers come in order; no sort buffer then
            std::stable_sort (scenes.begin(), scenes.end(), byStart);

        if (scenes.front().desde != 0)
        {
            warnings.push_back (t ("Los primeros párrafos no tenían escena: se unen a la primera."));
            scenes.front().desde = 0;
        }

        // Kept scenes are moved down in place: no second list of scenes.
        size_t keptCount = 1;
        for (size_t i = 1; i < scenes.size(); ++i)
        {
            auto& s = scenes[i];
            auto& p = scenes[keptCount - 1];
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
            if (keptCount != i)
                scenes[keptCount] = std::move (s);
            ++keptCount;
        }
        scenes.erase (scenes.begin() + (std::ptrdiff_t) keptCount, scenes.end());
        scenes.shrink_to_fit();

        if (scenes.back().hasta != paragraphCount - 1)
        {
            warnings.push_back (t ("Los últimos párrafos no tenían escena: se unen a la última."));
            scenes.back().hasta = paragraphCount - 1;
        }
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

    // The answer is found in one pass over the text, then read once, its
    // scenes one at a time.
    size_t cursor = findObjectWithKey (reply, "escenas", shouldStop);
    if (cursor == std::string::npos && shouldStop && shouldStop())
        return analysis;
    JsonValue holder;
    SceneItems read;
    read.maxScenes = (size_t) paragraphCount;
    read.maxItems = 2 * (size_t) paragraphCount + 16;
    int64_t elements = 0;
    if (cursor == std::string::npos
        || ! parseJsonObjectStreaming (reply, cursor, holder, "escenas", { "tono_general", "genero_musical" }, maxKeptValuesPerItem,
               [&read, &shouldStop, &elements] (const JsonValue& item)
               {
                   readSceneItem (item, read);
                   return (++elements & 1023) != 0 || ! shouldStop || ! shouldStop();
               },
               shouldStop))
    {
        if (shouldStop && shouldStop())
            return analysis;
        analysis.error = t ("La respuesta no contiene un objeto JSON con \"escenas\". Comprueba que se ha copiado entera.");
        return analysis;
    }
    const JsonValue* answer = &holder;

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

    if (answer->find ("escenas")->kind != JsonValue::arrayKind)
    {
        analysis.error = t ("\"escenas\" no es una lista.");
        return analysis;
    }

    const int32_t base = numberingBase (read.items, paragraphCount);
    if (base == 0)
        analysis.warnings.push_back (t ("Los párrafos venían numerados desde 0: se corrige."));

    // Kept scenes are moved down in place within read.scenes.
    auto& kept = read.scenes;
    size_t keptCount = 0;
    for (const auto& item : read.items)
    {
        if (item.badNumber)
        {
            // A paragraph number that cannot be read (too large for a number,
            // "NaN", a word) drops its scene, never the whole answer.
            analysis.warnings.push_back (t ("Una escena no tiene un número de párrafo válido y se descarta."));
            continue;
        }
        const double d = std::clamp (item.from, -paragraphNumberLimit, paragraphNumberLimit);
        const double h = std::clamp (item.to, -paragraphNumberLimit, paragraphNumberLimit);
        int32_t first = roundHalfAway (d) - base, last = roundHalfAway (h) - base;
        if (last < first)
            std::swap (first, last);
        if (last < 0 || first >= paragraphCount)
        {
            analysis.warnings.push_back (t ("Una escena (párrafos ") + std::to_string (static_cast<int64_t> (d)) + "-"
                                         + std::to_string (static_cast<int64_t> (h)) + t (") cae fuera del capítulo y se descarta."));
            continue;
        }
        auto& scene = kept[item.scene];
        scene.desde = std::max (first, 0);
        scene.hasta = std::min (last, paragraphCount - 1);
        for (size_t w = item.firstWarning; w < item.firstWarning + item.warningCount; ++w)
            analysis.warnings.push_back (std::move (read.warnings[w]));
        if (keptCount != item.scene)
            kept[keptCount] = std::move (scene);
        ++keptCount;
    }
    kept.erase (kept.begin() + (std::ptrdiff_t) keptCount, kept.end());
    analysis.escenas = std::move (kept);
    const auto dropped = read.dropped;
    read = {};

    if (analysis.escenas.empty())
    {
        analysis.error = t ("Ninguna escena tiene párrafos válidos (\"desde\", \"hasta\").");
        return analysis;
    }

    coverChapter (analysis.escenas, paragraphCount, analysis.warnings);

    // A warning a line: as many as the chapter could need, then their count.
    const auto maxWarnings = (size_t) paragraphCount + 16;
    if (analysis.warnings.size() > maxWarnings)
    {
        const auto more = analysis.warnings.size() - maxWarnings;
        analysis.warnings.resize (maxWarnings);
        analysis.warnings.push_back (t ("Y ") + std::to_string (more) + t (" avisos más."));
    }
    if (dropped > 0)
        analysis.warnings.push_back (t ("Se descartan ") + std::to_string (dropped)
                                     + t (" escenas de más: el capítulo tiene ") + std::to_string (paragraphCount)
                                     + t (" párrafos y cada escena necesita al menos uno."));
    analysis.ok = true;
    return analysis;
}

} // namespace corvel
