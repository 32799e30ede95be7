// The free words of an analysis read into their fixed forms.

#include "book/Analisis.h"

#include "book/TextHelpers.h"

namespace corvel
{

namespace
{
    bool startsWith (const std::string& text, const std::string& prefix)
    {
        // rfind starting at position 0 can only match at the start, so this tests for a prefix
        // without searching the rest of the text.
        return text.rfind (prefix, 0) == 0;
    }

    bool isOneOf (const std::string& text, std::initializer_list<const char*> words)
    {
        for (const char* w : words)
            if (text == w)
                return true;
        return false;
    }

}

// Every stored field is compared, and the doubles are compared exactly; a new Escena field left
// out here would let scenes that differ in that field compare equal.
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

// An exact match on folded text is tried first. Only if none matches are prefixes tried, in either
// direction and in table order, so a cut-short "suspens" finds "suspense" and "drama intenso"
// finds "drama". Empty text returns early because it would be a prefix of every key.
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

// Text that is recognised as neither slow nor fast, including empty text, becomes "medio", so the
// result is always one of the three rhythm values.
std::string normaliseRitmo (const std::string& text)
{
    const auto folded = foldText (trimText (text));
    if (startsWith (folded, "lent") || isOneOf (folded, { "pausado", "calmo", "slow", "calm" }))
        return "lento";
    if (startsWith (folded, "rapid") || isOneOf (folded, { "agil", "vivo", "frenetico", "fast", "quick", "frantic" }))
        return "rapido";
    return "medio";
}

// Unlike the rhythm, an unrecognised mode gives empty text rather than a default.
std::string normaliseModo (const std::string& text)
{
    const auto folded = foldText (trimText (text));
    if (startsWith (folded, "may") || folded == "major")
        return "mayor";
    if (startsWith (folded, "men") || folded == "minor")
        return "menor";
    return {};
}

// Each name is JSON-escaped, quoted and joined with ", ". For example, {a, b} gives "a", "b", and
// an empty list gives empty text.
std::string formatNamesList (const std::vector<std::string>& names)
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (i > 0)
            out += ", ";
        out += "\"" + escapeJson (names[i]) + "\"";
    }
    return out;
}

} // namespace corvel
