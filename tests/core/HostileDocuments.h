#pragma once

// Hostile project documents and host states, as a careless user or an
// attacker would hand them over: deep nesting, entity declarations, oversized
// attributes, imported tracks and structures, wild note values, duplicated
// elements. Shared by the table test of the readers and by
// bench/hostile_input_bench, which measures the time and memory of each.

#include "core/ProjectEncodings.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstdio>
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

/** A long text's holder as the program writes one (Base64 of UTF-8 in a
    "TextoLargo" element naming its attribute). */
inline std::string longTextHolder (const std::string& name, const std::string& base64)
{
    return "<TextoLargo nombre=\"" + name + "\">" + base64 + "</TextoLargo>";
}

inline std::string base64Of (const std::string& bytes)
{
    return juce::Base64::toBase64 (bytes.data(), bytes.size()).toStdString();
}

/** The bytes in Base64 as the system's base64 tool writes them: lines of 76
    characters, each ended by a line feed. */
inline std::string base64ByTheTool (const std::string& bytes)
{
    const auto file = juce::File::createTempFile ("base64");
    file.replaceWithData (bytes.data(), bytes.size());
    juce::ChildProcess tool;
    std::string out;
    if (tool.start (juce::StringArray { "base64", file.getFullPathName() }, juce::ChildProcess::wantStdOut))
        out = tool.readAllProcessOutput().toStdString();
    tool.waitForProcessToFinish (10000);
    file.deleteFile();
    return out;
}

/** A few kilobytes of a chapter, accented and over several paragraphs. */
inline std::string shortChapter()
{
    std::string text = "# El faro\n\n";
    for (int i = 0; text.size() < 6000; ++i)
        text += "Julián subió al faro con la canción del árbol en la cabeza, párrafo " + std::to_string (i) + ".\n\n";
    return text;
}

/** A project whose chapter is one holder of the given Base64 text. */
inline std::string withChapterHolder (const std::string& base64)
{
    return "<MelvaneProject tempo=\"100\" report=\"leido\"><Capitulo nombre=\"Faro\">" + longTextHolder ("texto", base64)
         + "</Capitulo></MelvaneProject>";
}

/** 120,000 holders of a short report after 120,000 other children: 5.9 MB. */
inline std::string manyLongTextHolders()
{
    std::string text = "<MelvaneProject>";
    text.reserve (6000000);
    for (int i = 0; i < 120000; ++i)
        text += "<x/>";
    for (int i = 0; i < 120000; ++i)
        text += longTextHolder ("report", "QQ==");
    return text + "</MelvaneProject>";
}

/** One chapter holder of 100 MB of Base64 (78.6 MB of prose). */
inline std::string hugeChapterHolder()
{
    const std::string line = "Julia sube al faro y mira el mar en la noche.\n\n";
    std::string prose;
    prose.reserve ((size_t { 100 } << 20) / 4 * 3 + line.size());
    while (prose.size() + line.size() <= (size_t { 100 } << 20) / 4 * 3)
        prose += line;
    return withChapterHolder (base64Of (prose));
}

/** An older document with count (at most a million) distinct attribute
    names, 12 bytes each, in no sorted order: 12 MB for a million. */
inline std::string distinctAttributeNames (int count)
{
    std::string text = "<MelvaneProject";
    text.reserve (static_cast<size_t> (count) * 12 + 32);
    char name[32];
    for (int i = 0; i < count; ++i)
    {
        // A step prime to the count visits every number below it once.
        const auto number = static_cast<int> ((static_cast<int64_t> (i) * 7919) % count);
        std::snprintf (name, sizeof (name), " a%06d=\"1\"", number);
        text += name;
    }
    return text + "/>";
}

/** Documents in the form of long texts in elements that the program did
    not write: each is read, or refused with a reason, in time linear in it. */
inline std::vector<Document> foreignLongTexts()
{
    const auto chapter = base64Of (shortChapter());
    auto badCharacter = chapter;
    badCharacter[badCharacter.size() / 2] = '*';
    std::vector<Document> docs;
    docs.push_back ({ "120,000 long-text holders after 120,000 children", manyLongTextHolders(), true });
    docs.push_back ({ "a 100 MB chapter holder", hugeChapterHolder(), false });
    docs.push_back ({ "a chapter holder with a bad character", withChapterHolder (badCharacter), false });
    docs.push_back ({ "a chapter holder wrapped by base64", withChapterHolder (base64ByTheTool (shortChapter())), true });
    docs.push_back ({ "a chapter holder of Latin-1 text", withChapterHolder (base64Of ("# Cap\xedtulo\n\nLa canci\xf3n del \xe1rbol.\n")), false });
    docs.push_back ({ "1,000,000 distinct attribute names", distinctAttributeNames (1000000), false });
    return docs;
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
    for (auto& doc : foreignLongTexts())
        docs.push_back (std::move (doc));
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
