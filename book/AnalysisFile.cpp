// The analisis.json writer: one scene a line, read back by parseAnalysisReply.

#include "book/Analisis.h"

#include "book/TextHelpers.h"

namespace corvel
{

namespace
{
    std::string quoted (const std::string& text)
    {
        return "\"" + escapeJson (text) + "\"";
    }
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
