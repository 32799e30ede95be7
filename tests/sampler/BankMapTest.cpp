#include "sampler/BankMap.h"

#include <gtest/gtest.h>

namespace
{
    // Preset names of a small bank: "Flute" at 7, "Piccolo" at 3.
    juce::StringArray names()
    {
        return { "Piano", "Strings", "Horn", "Piccolo", "Oboe", "Tuba", "Harp", "Flute", "flute" };
    }
}

TEST (BankMap, TranslatesInstrumentsGloballyAndPerPart)
{
    struct Case
    {
        const char* json;
        int part, instrument, expected;
    };
    const Case cases[] = {
        // Global entries: mapped numbers find their preset, others give 0.
        { R"({"instrumentos": {"15": "Flute"}})", 0, 15, 7 },
        { R"({"instrumentos": {"15": "Flute"}})", 3, 40, 0 },
        { R"({"instrumentos": {"15": "Flute"}})", 0, -1, -1 },
        // Per part first; other parts keep the global entry.
        { R"({"instrumentos": {"15": "Flute"}, "porParte": {"0:15": "Piccolo"}})", 0, 15, 3 },
        { R"({"instrumentos": {"15": "Flute"}, "porParte": {"0:15": "Piccolo"}})", 9, 15, 7 },
        // Names match exactly: "FLUTE" matches nothing, "flute" the later preset.
        { R"({"instrumentos": {"15": "FLUTE", "16": "flute"}})", 0, 16, 8 },
        { R"({"instrumentos": {"15": "FLUTE", "16": "flute"}})", 0, 15, 0 },
        // Only per-part entries: the map is not used at all.
        { R"({"porParte": {"0:15": "Piccolo"}})", 0, 15, 15 },
        // Not an object, broken text, unknown names: the instrument number itself.
        { R"([1, 2, 3])", 0, 15, 15 },
        { R"({"instrumentos": {"15": )", 0, 15, 15 },
        { R"({"instrumentos": {"15": "Nothing"}})", 0, 15, 15 },
        { "", 2, 21, 21 },
    };

    for (const auto& c : cases)
    {
        const auto map = fenwald::parseBankMap (c.json, names());
        EXPECT_EQ (map.presetForInstrument (c.part, c.instrument), c.expected) << c.json << " part " << c.part;
    }
}

TEST (BankMap, FileLivesBesideTheBankOrInsideItsFolder)
{
    const auto folder = juce::File::createTempFile ("bankmap");
    folder.createDirectory();
    const auto bank = folder.getChildFile ("orquesta.sf2");
    bank.replaceWithText ("x");
    EXPECT_EQ (fenwald::bankMapFile (bank), folder.getChildFile ("mapa.json"));
    EXPECT_EQ (fenwald::bankMapFile (folder), folder.getChildFile ("mapa.json"));

    EXPECT_FALSE (fenwald::readBankMapFile (bank, names()).loaded);
    folder.getChildFile ("mapa.json").replaceWithText (R"({"instrumentos": {"15": "Flute", "17": "Horn"}})");
    const auto map = fenwald::readBankMapFile (bank, names());
    EXPECT_TRUE (map.loaded);
    EXPECT_EQ (map.instrumentMap, (std::map<int, int> { { 15, 7 }, { 17, 2 } }));

    // A byte-order mark is allowed; text that is not UTF-8, or 100 KB of
    // brackets, is a malformed map and is not used.
    const std::string withMark = "\xEF\xBB\xBF{\"instrumentos\": {\"15\": \"Flute\"}}";
    folder.getChildFile ("mapa.json").replaceWithData (withMark.data(), withMark.size());
    EXPECT_TRUE (fenwald::readBankMapFile (bank, names()).loaded);
    const std::string latin1 = "{\"instrumentos\": {\"15\": \"Flute\", \"16\": \"Fl\xFBte\"}}";
    folder.getChildFile ("mapa.json").replaceWithData (latin1.data(), latin1.size());
    EXPECT_FALSE (fenwald::readBankMapFile (bank, names()).loaded);
    folder.getChildFile ("mapa.json").replaceWithText (juce::String (std::string (100 * 1024, '[')));
    EXPECT_FALSE (fenwald::readBankMapFile (bank, names()).loaded);
    folder.deleteRecursively();
}

TEST (BankMap, DeeplyNestedMapsAreRefusedWithoutParsing)
{
    // 100 KB of brackets once took the bank search, and with it the plug-in,
    // down with JUCE's recursive parser.
    for (const auto& text : { std::string (100 * 1024, '['), std::string (100 * 1024, '{'),
                              R"({"instrumentos": {"15": "Flute"}, "x": )" + std::string (100 * 1024, '[') })
    {
        const auto map = fenwald::parseBankMap (juce::String (text), names());
        EXPECT_FALSE (map.loaded);
        EXPECT_EQ (map.presetForInstrument (0, 15), 15);
    }

    // A map that nests a few levels of other keys is still read.
    const auto map = fenwald::parseBankMap (R"({"notas": [[[[1]]]], "instrumentos": {"15": "Flute"}})", names());
    EXPECT_EQ (map.presetForInstrument (0, 15), 7);
}
