#pragma once

// Hostile project documents and host states, as a careless user or an
// attacker would hand them over: deep nesting, entity declarations, oversized
// attributes, imported tracks and structures, wild note values, duplicated
// elements. Shared by the table test of the readers and by
// bench/hostile_input_bench, which measures the time and memory of each.

#include "core/ProjectEncodings.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace hostile
{

struct Document
{
    std::string name;
    std::string text;        ///< the document's XML text (UTF-8)
    bool mayBeRead;          ///< false: every reader must refuse it
};

inline std::string nested (int depth)
{
    std::string text = "<MelvaneProject>";
    text.reserve (static_cast<size_t> (depth) * 7 + 40);
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text + "</MelvaneProject>";
}

inline std::string notesText (int count, int32_t start, int32_t length)
{
    std::vector<ScoreNote> notes (static_cast<size_t> (count));
    for (int i = 0; i < count; ++i)
    {
        notes[static_cast<size_t> (i)].pitch = 40 + i % 40;
        notes[static_cast<size_t> (i)].velocity = 90;
        notes[static_cast<size_t> (i)].start = start + (start < 1000000 ? i * 120 : 0);
        notes[static_cast<size_t> (i)].length = length;
    }
    return encodeNoteList (notes).toStdString();
}

/** Every attribute the document holds, with the element that holds it. */
inline std::vector<std::pair<std::string, std::string>> everyAttribute()
{
    std::vector<std::pair<std::string, std::string>> keys;
    for (const char* key : { "partesVersion", "mapaPercusion", "style", "structure", "textureTarget", "autoInstruments",
                             "midiInputTrack", "reverbMix", "masterGain", "articulation", "report", "learn", "useImported",
                             "tempo", "key", "fullOrchestra", "activeVariation", "banco", "adaptive", "bounceSplit",
                             "bounceLead", "bounceDur", "bounceAllowed", "bounceTechs", "bounceSpans", "bounceOneChannel",
                             "bounceVibratoCC", "bounceBendRange", "bounceCapa", "bounceKeys", "equilibrio", "equilibrioCC7",
                             "rangos", "eq", "ecualizar", "formEdit", "escalasObra", "formEditActive" })
        keys.emplace_back ("", key);
    for (const char* key : { "pestana", "ancho", "alto", "pista", "parteBounce", "tonica", "escala", "frase", "densidad",
                             "aleatoriedad", "pasosSaltos" })
        keys.emplace_back ("Ventana", key);
    for (const char* key : { "ppq", "beats", "bars", "scale", "root", "timeNum", "timeDen", "notes" })
        keys.emplace_back ("Melody", key);
    for (const char* key : { "index", "name", "preset", "morphB", "presetName", "morphName", "morphMix", "articulation", "gain", "notes" })
        keys.emplace_back ("Part", key);
    for (const char* key : { "index", "data" })
        keys.emplace_back ("CCs", key);
    for (const char* key : { "index", "report", "score" })
        keys.emplace_back ("Variacion", key);
    for (const char* key : { "name", "drum", "notes" })
        keys.emplace_back ("ImportedPart", key);
    for (const char* key : { "texto", "nombre", "ppm", "via", "modelo", "url", "recortar", "receta", "tonica", "hayPlan",
                             "temasPersonaje", "nombresLibro", "libro", "libroCapitulo", "analisis" })
        keys.emplace_back ("Capitulo", key);
    return keys;
}

/** A 1 MB value that each kind of reader takes seriously: digits, separators
    and Base64 letters, so that numbers, lists, structure items and packed
    records all see work. */
inline std::string megabyteValue()
{
    const std::string unit = "Aa1|64|0|1|-1|2|96|3|4|1;7,8=9/";
    std::string value;
    value.reserve (1 << 20);
    while (value.size() + unit.size() <= (1 << 20))
        value += unit;
    return value;
}

inline std::vector<Document> documents()
{
    std::vector<Document> docs;
    docs.push_back ({ "nesting 1,000 deep", nested (1000), false });
    docs.push_back ({ "nesting 30,000 deep", nested (30000), false });
    docs.push_back ({ "nesting 1,000,000 deep", nested (1000000), false });
    docs.push_back ({ "self-referencing entity",
                      "<?xml version=\"1.0\"?><!DOCTYPE MelvaneProject [<!ENTITY a \"&a;&a;\">]><MelvaneProject report=\"&a;\"/>", false });
    docs.push_back ({ "entity expanding a billion times",
                      "<?xml version=\"1.0\"?><!DOCTYPE MelvaneProject [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
                      "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
                      "<MelvaneProject report=\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"/>", false });
    docs.push_back ({ "processing instruction before text",
                      "<MelvaneProject tempo=\"100\"><Melody><?x?>texto</Melody></MelvaneProject>", false });
    docs.push_back ({ "external entity",
                      "<?xml version=\"1.0\"?><!DOCTYPE MelvaneProject [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><MelvaneProject report=\"&x;\"/>", false });

    const auto big = megabyteValue();
    for (const auto& [element, key] : everyAttribute())
    {
        const std::string attribute = key + "=\"" + big + "\"";
        const std::string text = element.empty() ? "<MelvaneProject " + attribute + "/>"
                                                 : "<MelvaneProject><" + element + " " + attribute + "/></MelvaneProject>";
        // A 1 MB structure asks for far more sections than a piece has.
        docs.push_back ({ "1 MB " + (element.empty() ? std::string() : element + " ") + key, text, key != "formEdit" });
    }

    docs.push_back ({ "50 MB report", "<MelvaneProject report=\"" + std::string (50 << 20, 'r') + "\"/>", false });
    docs.push_back ({ "1 MB imported track",
                      "<MelvaneProject><ImportedPart name=\"x\" notes=\"" + notesText (78643, 0, 120) + "\"/></MelvaneProject>", false });
    docs.push_back ({ "1,000 sections of 64 bars", [] {
                          std::string form;
                          for (int i = 0; i < 1000; ++i)
                              form += (i > 0 ? ";" : "") + std::string ("S|64|0|1|-1|3|0|0|0|0");
                          return "<MelvaneProject formEditActive=\"1\" formEdit=\"" + form + "\"/>";
                      }(), false });
    const auto farNote = notesText (1, 2147483000, 2147483000);
    docs.push_back ({ "a note at tick 2^31 - 648",
                      "<MelvaneProject><ImportedPart name=\"x\" notes=\"" + farNote + "\"/><Part index=\"3\" notes=\"" + farNote
                          + "\"/><Melody notes=\"" + farNote + "\"/><Variacion index=\"0\"><VParte index=\"2\" notes=\"" + farNote
                          + "\"/></Variacion></MelvaneProject>", true });
    docs.push_back ({ "duplicated controller elements", [] {
                          std::string text = "<MelvaneProject>";
                          const auto data = encodeControllerList (std::vector<ControllerEvent> (1000, ControllerEvent { 960, 11, 64, 0 })).toStdString();
                          for (int i = 0; i < 500; ++i)
                              text += "<CCs index=\"4\" data=\"" + data + "\"/><Variacion index=\"0\"><VCC index=\"4\" data=\"" + data + "\"/></Variacion>";
                          return text + "</MelvaneProject>";
                      }(), true });
    return docs;
}

/** The document as a host hands it back: JUCE's binary XML form (magic
    number, 32-bit length, the text and a zero byte). */
inline juce::MemoryBlock hostState (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt (static_cast<int> (text.size()));
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}

} // namespace hostile
