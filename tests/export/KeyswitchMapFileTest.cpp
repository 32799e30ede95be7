/*
 * Tests the keyswitch map text format in both directions. Note names are parsed alone. The reader
 * is then fed single lines and small sections, and its entries and first error are checked. A map
 * built in memory is written out and read back, and every keyswitch, percussion note, range, lead
 * and length must survive. The reader returns one result holding lead, length, the three entry
 * lists and its error strings, so each case is checked through that one value.
 */
#include "export/KeyswitchMapFile.h"

#include <gtest/gtest.h>

TEST (KeyswitchMapFile, NoteNames)
{
    // Octaves are numbered so that C3 is 60 and C-2 is 0; G8 at 127 is the top, so G9 and "Cb-2"
    // (one below 0) give -1.
    struct Case { const char* text; int32_t note; };
    // Besides letter names, solfège names, a bare number and spaces inside the name are accepted,
    // and a leading '+' is ignored. A missing octave, the letter H, trailing text and a leading
    // zero such as "0127" are refused with -1.
    for (const auto& c : { Case { "C3", 60 }, Case { "c3", 60 }, Case { "do3", 60 }, Case { "60", 60 }, Case { "Sib2", 58 },
                           Case { "C-2", 0 }, Case { "B#3", 72 }, Case { " c # 3 ", 61 }, Case { "C##3", 62 }, Case { "Cb3", 59 },
                           Case { "sol2", 55 }, Case { "G8", 127 }, Case { "G9", -1 }, Case { "128", -1 }, Case { "-5", -1 },
                           Case { "C", -1 }, Case { "", -1 }, Case { "H3", -1 }, Case { "C3x", -1 }, Case { "C+3", 60 },
                           Case { "0", 0 }, Case { "0127", -1 }, Case { "Cb-2", -1 } })
        EXPECT_EQ (parseNoteName (c.text), c.note) << c.text;
    // The juce::String overload must handle non-ASCII text: F#1 is 42.
    EXPECT_EQ (parseNoteNameText (juce::String::fromUTF8 ("Fa#1")), 42);
}

TEST (KeyswitchMapFile, EachLineGivesItsEntryOrItsError)
{
    struct Case
    {
        const char* text;
        // Each list is printed in the reader's order: lead, length, keyswitches, percussion,
        // ranges.
        const char* entries;  // what was read, as "k part,technique,note", "p drum,stroke,note", "r part,low,high", "lead", "length"
        const char* error;    // the first error without its "linea N: " prefix, "" for none
    };
    // From these results, part numbers at 24 and above are percussion. Legato, LONG and Staccato
    // are techniques 0, 1 and 3. A "-" note means no keyswitch (-1) in [keyswitches] but is
    // refused in [percusion]. An empty desde or hasta also gives -1. A bad technique on a line
    // does not stop the good ones after it from being read. D2 is 50 and C6 is 96.
    const Case cases[] = {
        { "antelacion = 30", "lead 30", "" },
        { "\xEF\xBB\xBF" "ANTELACI\xC3\xB3N=12\r", "lead 12", "" },
        { "duraci\xC3\xB3n = 240", "length 240", "" },
        { "antelacion = 0", "", "valor fuera de 1..240" },
        { "antelacion = 241", "", "valor fuera de 1..240" },
        { "antelacion = 3a", "", "valor fuera de 1..240" },
        { "tempo = 90", "", "clave desconocida tempo" },
        { "hola", "", "no se entiende" },
        { "# comentario\n\n   ", "", "" },
        { "[notas]", "", "seccion desconocida [notas]" },
        { "[Keyswitches]\n3 Fagotes 1+2: legato=C1; LONG=-", "k 3,0,36 k 3,1,-1", "" },
        { "[keyswitches]\n3: Tremolo=C1", "", "tecnica desconocida Tremolo" },
        { "[keyswitches]\n3: Legato=X9; Staccato=D0", "k 3,3,26", "nota no valida X9" },
        { "[keyswitches]\n25 Snare: Legato=C1", "", "la percusion va en [percusion]" },
        { "[keyswitches]\nFagotes: Legato=C1", "", "la linea tiene que empezar por el numero de la parte" },
        { "[keyswitches]\n36 x: Legato=C1", "", "la linea tiene que empezar por el numero de la parte" },
        { "[keyswitches]\nLegato C1", "", "falta ':'" },
        { "[keyswitches]\n3 Fagotes: Legato C1", "", "cada tecnica va como nombre=nota" },
        { "[PERCUSION]\nSnare: Golpe directo=-", "", "nota no valida -" },
        { "[Percusi\xC3\xB3n]\nsnare: golpe FUERTE=41", "p 1,1,41", "" },
        { "[percusion]\nBongo: Golpe directo=C1", "", "instrumento de percusion desconocido Bongo" },
        { "[percusion]\nTam Tam: Golpe suave=C1", "", "tecnica de percusion desconocida Golpe suave" },
        { "[rangos]\n0 Flautas: desde=G5; hasta=C4", "", "el rango va al reves" },
        { "[rangos]\n0 Flautas: desde=; hasta=", "r 0,-1,-1", "" },
        { "[rangos]\n2 Clarinetes: desde=D2; hasta=C6", "r 2,50,96", "" },
        { "[rangos]\n2: desde=D2; tope=C6", "", "se esperaba desde= y hasta=, no tope" },
        { "[rangos]\n30 Crash: desde=C1", "", "la percusion no tiene rango: su nota es el golpe" },
        { "[rangos]\n4:", "r 4,-1,-1", "" },
        { "[notas]\n3 Fagotes: Legato=C1", "", "seccion desconocida [notas]" },
    };

    for (const auto& c : cases)
    {
        // With 36 passed, part number 36 is out of range, so "36 x" gets the same error as a line
        // with no part number.
        const auto map = readKeyswitchMap (c.text, 36);
        std::string entries;
        const auto add = [&] (const std::string& e) { entries += (entries.empty() ? "" : " ") + e; };
        if (map.lead >= 0) add ("lead " + std::to_string (map.lead));
        if (map.length >= 0) add ("length " + std::to_string (map.length));
        for (const auto& k : map.keyswitches)
            add ("k " + std::to_string (k.part) + "," + std::to_string (k.technique) + "," + std::to_string (k.note));
        for (const auto& p : map.percussion)
            add ("p " + std::to_string (p.drum) + "," + std::to_string (p.stroke) + "," + std::to_string (p.note));
        for (const auto& r : map.ranges)
            add ("r " + std::to_string (r.part) + "," + std::to_string (r.low) + "," + std::to_string (r.high));
        EXPECT_EQ (entries, c.entries) << c.text;

        // Only the first error is compared, and the text after its first ": " is what is checked.
        const std::string error = map.errors.empty() ? "" : map.errors.front();
        if (*c.error == 0)
            EXPECT_EQ (error, "") << c.text;
        else
            EXPECT_EQ (error.substr (error.find (": ") + 2), c.error) << c.text;
    }

    // Errors carry their line numbers; the rest of the file is still read.
    const auto map = readKeyswitchMap ("antelacion = 0\r\n\r\n[rangos]\r\nhola\r\nduracion = 30\r\n", 36);
    ASSERT_EQ (map.errors.size(), 2u);
    EXPECT_EQ (map.errors[0], "linea 1: valor fuera de 1..240");
    EXPECT_EQ (map.errors[1], "linea 4: falta ':'");
    EXPECT_EQ (map.length, 30);
}

TEST (KeyswitchMapFile, WrittenMapsReadBackWhole)
{
    // Every part starts from the default list; only the first five techniques of parts 0..23 are
    // changed.
    std::vector<std::vector<TechniqueKey>> techniques (36, defaultTechniqueList());
    for (size_t p = 0; p < 24; ++p)
        for (size_t t = 0; t < 5; ++t)
            techniques[p][t].note = (int32_t) ((p * 5 + t) % 3 == 0 ? -1 : (p * 7 + t * 11) % 128);
    PercussionMap map = defaultPercussionMap();
    // Index 7 is drum 1, stroke 2 and index 59 is drum 11, stroke 4; both ends of 0..127 must
    // survive the round trip.
    map[7] = 0;
    map[59] = 127;
    std::vector<PartRange> ranges (36);
    // One end of a range may be open (-1) while the other is set.
    ranges[0] = { 62, -1 };
    ranges[5] = { 30, 90 };
    ranges[23] = { -1, 100 };

    const auto text = writeKeyswitchMap (techniques, map, 30, 20, ranges);
    // rfind with start 0 can only match at position 0, so this checks that the text begins with
    // the header.
    EXPECT_EQ (text.rfind ("# Keyswitches y notas de percusion (Quillmere / Melvane)\n", 0), 0u);
    EXPECT_NE (text.find ("\n[keyswitches]\n0 "), std::string::npos);
    EXPECT_EQ (text.find ("\n24 "), std::string::npos); // percussion parts have no keyswitch or range line

    const auto back = readKeyswitchMap (text, 36);
    EXPECT_TRUE (back.errors.empty()) << back.errors.front();
    EXPECT_EQ (back.lead, 30);
    EXPECT_EQ (back.length, 20);
    // Only parts 0..23 get keyswitch lines, five techniques each, and the techniques with no note
    // come back as -1.
    ASSERT_EQ (back.keyswitches.size(), 24u * 5u);
    for (const auto& k : back.keyswitches)
        EXPECT_EQ (k.note, techniques[(size_t) k.part][(size_t) k.technique].note);
    ASSERT_EQ (back.percussion.size(), 60u);
    for (const auto& p : back.percussion)
        EXPECT_EQ (p.note, map[(size_t) (p.drum * 5 + p.stroke)]);
    // Parts 0..23 each get a range line, including those whose two ends are both open.
    ASSERT_EQ (back.ranges.size(), 24u);
    for (const auto& r : back.ranges)
    {
        EXPECT_EQ (r.low, ranges[(size_t) r.part].low);
        EXPECT_EQ (r.high, ranges[(size_t) r.part].high);
    }

    // Lead and length outside 1..240 are brought into it, so the file reads back.
    const auto clamped = readKeyswitchMap (writeKeyswitchMap (techniques, map, 0, 999, ranges), 36);
    EXPECT_TRUE (clamped.errors.empty());
    EXPECT_EQ (clamped.lead, 1);
    EXPECT_EQ (clamped.length, 240);
}
