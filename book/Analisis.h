#pragma once

#include <cstdint>
#include <optional>
#include <functional>
#include <string>
#include <vector>

namespace corvel
{

/** Most characters a scene keeps, the main one first. */
constexpr size_t maxSceneCharacters = 3;

/** One scene of a chapter's analysis. Paragraph indices are 0-based here and
    1-based in every prompt, reply and file. */
struct Escena
{
    Escena() = default;

    int32_t desde = 0;          ///< first paragraph
    int32_t hasta = 0;          ///< last paragraph, included
    std::string resumen;        ///< what happens, in one sentence
    double valencia = 0.0;      ///< -1 (sad, threatening) to 1 (joyful, bright)
    double activacion = 0.4;    ///< 0 (calm) to 1 (agitation, action)
    double tension = 0.3;       ///< 0 (rest) to 1 (dramatic climax)
    std::string ritmo = "medio"; ///< "lento", "medio" or "rapido"
    std::string ambiente;       ///< setting and atmosphere, free text
    std::string modo;           ///< "mayor", "menor" or empty
    std::string receta;         ///< a mood preset key, or empty to choose by emotion
    std::vector<std::string> personajes; ///< at most maxSceneCharacters, none empty
    std::string lugar;          ///< short name of the place

};

bool operator== (const Escena& a, const Escena& b);
inline bool operator!= (const Escena& a, const Escena& b) { return ! (a == b); }

/** A chapter's analysis: scenes that cover every paragraph in order. */
struct Analisis
{
    bool ok = false;
    std::string error;                 ///< why it failed, shown to the user as it stands
    std::vector<std::string> warnings; ///< one line per repair, in the order made
    std::string tono_general;
    std::string genero_musical;        ///< a genre key or empty
    std::vector<Escena> escenas;

    /** Moves the boundary between scene i - 1 and scene i so that scene i
        starts at paragraph p; refused (false, nothing changed) when either
        scene would be left without a paragraph. */
    static bool moveSceneBoundary (std::vector<Escena>& escenas, int32_t i, int32_t p);
};

/** Reads an answer (a service reply, a pasted chat answer, a saved
    analisis.json) for a chapter of paragraphCount paragraphs: finds the first
    object with "escenas" anywhere in the text, reads it with tolerance and
    repairs the ranges so the scenes cover the chapter, each repair a warning.
    Never throws; a failure is ok false with the error text. Any thread. */
Analisis parseAnalysisReply (const std::string& reply, int32_t paragraphCount);
/** The same; a true shouldStop (polled while the answer is searched) ends the
    reading with ok false and an empty error. */
Analisis parseAnalysisReply (const std::string& reply, int32_t paragraphCount, const std::function<bool()>& shouldStop);

/** The analisis.json text: tono_general, genero_musical and the scenes, one
    scene a line, numbers 1-based, mood values with 2 decimals. Always valid
    JSON, whatever the strings hold. */
std::string writeAnalysisJson (const Analisis& analysis);

/** The genre key a text names ("Drama", "nocturno"), or nothing. */
std::optional<std::string> findGenre (const std::string& text);

/** "lento", "medio" or "rapido" from a free word ("Rápido", "slow"). */
std::string normaliseRitmo (const std::string& text);

/** "mayor", "menor" or empty from a free word ("Menor armónico", "major"). */
std::string normaliseModo (const std::string& text);

/** JSON string items, escaped, quoted and separated by ", ", without brackets. */
std::string formatNamesList (const std::vector<std::string>& names);

/** The twelve genre keys in search order. */
const std::vector<std::string>& genreKeys();

} // namespace corvel
