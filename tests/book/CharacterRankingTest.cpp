// Ranking the characters and places of a chapter's scenes.

#include "book/CharacterRanking.h"

#include <gtest/gtest.h>

using namespace corvel;

namespace
{
    // A scene over positions desde to hasta, with its characters and an optional place.
    Escena scene (int32_t desde, int32_t hasta, std::vector<std::string> characters, std::string place = {})
    {
        Escena s;
        s.desde = desde;
        s.hasta = hasta;
        s.personajes = std::move (characters);
        s.lugar = std::move (place);
        return s;
    }
}

TEST (CharacterRanking, RanksTheEdgeTable)
{
    struct Case
    {
        const char* name;
        std::vector<Escena> scenes;
        std::vector<std::string> ranking;
    };
    // Weights read as hasta - desde + 1, with a reversed range weighing 1. Álvaro weighs 1 + 5 + 3
    // = 9 against Eva's 5, and the Nautilus place weighs 4 + 1 = 5 against the character's 4.
    // Places are listed with a leading "@".
    const Case cases[] = {
        { "no scenes", {}, {} },
        { "a broken range weighs 1", { scene (4, 2, { "Ana" }), scene (0, 1, { "Luis" }) }, { "Luis", "Ana" } },
        { "ties keep the order of first appearance", { scene (0, 9, { "Ana", "Luis" }, "Toledo"), scene (10, 19, { "Luis" }), scene (20, 29, { "Ana" }) },
          { "Ana", "Luis", "@Toledo" } },
        { "case and accents make one entry, spelled as first met", { scene (0, 0, { "Álvaro" }), scene (1, 5, { "alvaro", "Eva" }), scene (6, 8, { "ÁLVARO" }) },
          { "Álvaro", "Eva" } },
        { "a place named like a character is a second entry", { scene (0, 3, { "Nautilus" }, "Nautilus"), scene (4, 4, {}, "Nautilus") },
          { "@Nautilus", "Nautilus" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (rankCharacters (c.scenes), c.ranking);
    }
}

TEST (CharacterRanking, KeepsARunawayAnswerSmall)
{
    std::vector<Escena> scenes;
    for (int i = 0; i < 300; ++i)
        scenes.push_back (scene (i, i, { "Personaje " + std::to_string (i) }));
    // A name of over 5000 bytes weighing 101 ranks first and must be cut.
    scenes.push_back (scene (300, 400, { std::string (5000, 'x') + "ñ" }));
    const auto ranking = rankCharacters (scenes);
    // The list is held to maxKnownNames, and the long name to maxKnownNameBytes.
    ASSERT_EQ (ranking.size(), maxKnownNames);
    EXPECT_EQ (ranking[0], std::string (maxKnownNameBytes, 'x'));
    // First appearance orders the names of weight 1. When one byte of room is left, cappedName
    // drops the two-byte ñ whole.
    EXPECT_EQ (ranking[1], "Personaje 0");

    // A cut never splits a character.
    EXPECT_EQ (cappedName (std::string (maxKnownNameBytes - 1, 'a') + "ñb"), std::string (maxKnownNameBytes - 1, 'a'));
}
