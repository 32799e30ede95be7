// The free words of an analysis read into their fixed forms, and the writer
// of analisis.json.

#include "book/Analisis.h"

#include "book/TextHelpers.h"

namespace corvel
{

namespace
{
    bool startsWith (const std::string& text, const std::string& prefix)
    {
        return text.rfind (prefix, 0) == 0;
    }

    bool isOneOf (const std::string& text, std::initializer_list<const char*> words)
    {
        for (const char* w : words)
            if (text == w)
                return true;
        return false;
    }

    std::string quoted (const std::string& text)
    {
        return "\"" + escapeJson (text) + "\"";
    }
}

bool operator== (const Escena& a, const Escena& b)
{
    return a.desde == b.desde && a.hasta == b.hasta && a.resumen == b.resumen && a.valencia == b.valencia
        && a.activacion == b.activacion && a.tension == b.tension && a.ritmo == b.ritmo && a.ambiente == b.ambiente
        && a.modo == b.modo && a.receta == b.receta && a.personajes == b.personajes && a.lugar == b.lugar;
}

const std::vector<std::string>& genreKeys()
{
    static const std::vector<std::string> keys { "intimo", "lirico", "drama", "suspense", "contemplativo", "epico",
                                                 "salon", "introspectivo", "clasico", "ligero", "rural", "nocturno urbano" };
    return keys;
}

std::optional<std::string> findGenre (const std::string& text)
{
    const auto folded = foldText (text);
    if (folded.empty())
        return std::nullopt;
    for (const auto& key : genreKeys())
        if (foldText (key) == folded)
            return key;
    for (const auto& key : genreKeys())
    {
        const auto foldedKey = foldText (key);
        if (startsWith (folded, foldedKey) || startsWith (foldedKey, folded))
            return key;
    }
    return std::nullopt;
}

std::string normaliseRitmo (const std::string& text)
{
    const auto folded = foldText (trimText (text));
    if (startsWith (folded, "lent") || isOneOf (folded, { "pausado", "calmo", "slow", "calm" }))
        return "lento";
    if (startsWith (folded, "rapid") || isOneOf (folded, { "agil", "vivo", "frenetico", "fast", "quick", "frantic" }))
        return "rapido";
    return "medio";
}

std::string normaliseModo (const std::string& text)
{
    const auto folded = foldText (trimText (text));
    if (startsWith (folded, "may") || folded == "major")
        return "mayor";
    if (startsWith (folded, "men") || folded == "minor")
        return "menor";
    return {};
}

std::string formatNamesList (const std::vector<std::string>& names)
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i > 0)
            out += ", ";
        out += quoted (names[i]);
    }
    return out;
}

std::string writeAnalysisJson (const Analisis& analysis)
{
    std::string out = "{\n";
    out += "  \"tono_general\": " + quoted (analysis.tono_general) + ",\n";
    out += "  \"genero_musical\": " + quoted (analysis.genero_musical) + ",\n";
    out += "  \"escenas\": [\n";
    for (size_t i = 0; i < analysis.escenas.size(); ++i)
    {
        const auto& s = analysis.escenas[i];
        // Every string is escaped, the fixed words too: a record edited by
        // hand or read from a broken file must still give a valid file.
        out += "    {\"desde\": " + std::to_string (static_cast<int64_t> (s.desde) + 1)
             + ", \"hasta\": " + std::to_string (static_cast<int64_t> (s.hasta) + 1)
             + ", \"resumen\": " + quoted (s.resumen)
             + ", \"valencia\": " + formatFixed (s.valencia, 2)
             + ", \"activacion\": " + formatFixed (s.activacion, 2)
             + ", \"tension\": " + formatFixed (s.tension, 2)
             + ", \"ritmo\": " + quoted (s.ritmo)
             + ", \"ambiente\": " + quoted (s.ambiente)
             + ", \"modo\": " + quoted (s.modo)
             + ", \"receta\": " + quoted (s.receta)
             + ", \"personajes\": [" + formatNamesList (s.personajes) + "]"
             + ", \"lugar\": " + quoted (s.lugar) + "}";
        if (i + 1 < analysis.escenas.size())
            out += ',';
        out += '\n';
    }
    out += "  ]\n}\n";
    return out;
}

} // namespace corvel
