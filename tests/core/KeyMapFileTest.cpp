#include "core/MelvaneProcessor.h"
#include "export/KeyswitchMapFile.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
    juce::File writeText (const juce::String& name, const std::string& text)
    {
        const auto file = testing_support::freshFolder ("keymap").getChildFile (name);
        file.replaceWithData (text.data(), text.size());
        return file;
    }
}

TEST (KeyMapFile, SavedSettingsLoadBackIntoAnotherProject)
{
    MelvaneProcessor from (MultiSampler::StartupBank::none);
    from.bounce.bounceTechs[3][0].note = 36;
    from.bounce.bounceTechs[20][4].note = 127;
    from.bounce.bounceLead = 30;
    from.bounce.bounceDur = 25;
    from.bounce.rangos[7] = { 40, 80 };
    auto map = from.getPercussionMap();
    map[5] = 41;
    map[6] = 43;
    from.setPercussionMap (map);

    const auto file = testing_support::freshFolder ("keymap-save").getChildFile ("mapa.txt");
    ASSERT_TRUE (from.saveKeyMapFile (file));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    const std::string text (static_cast<const char*> (bytes.getData()), bytes.getSize());
    EXPECT_NE (text.find ("\r\n[keyswitches]\r\n"), std::string::npos);
    EXPECT_NE (text.rfind ("# Keyswitches", 0), std::string::npos); // no byte-order mark

    MelvaneProcessor to (MultiSampler::StartupBank::none);
    const auto result = to.loadKeyMapFile (file);
    EXPECT_TRUE (result.loaded);
    EXPECT_EQ (result.message, juce::String::fromUTF8 ("Mapa cargado: 2 keyswitches y 60 notas de percusión y 1 rangos."));
    EXPECT_EQ (to.bounce.bounceTechs, from.bounce.bounceTechs);
    EXPECT_EQ (to.bounce.rangos, from.bounce.rangos);
    EXPECT_EQ (to.getPercussionMap(), from.getPercussionMap());
    EXPECT_EQ (to.bounce.bounceLead, 30);
    EXPECT_EQ (to.bounce.bounceDur, 25);
    EXPECT_EQ (to.getUndoLabel(), "cargar mapa de teclas");
    ASSERT_TRUE (to.undo());
    EXPECT_EQ (to.bounce.bounceLead, 10);
}

TEST (KeyMapFile, MessagesForWhatCannotBeLoaded)
{
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    const auto before = p.bounce;

    auto result = p.loadKeyMapFile (testing_support::freshFolder ("none").getChildFile ("no.txt"));
    EXPECT_FALSE (result.loaded);
    EXPECT_EQ (result.message, "No se encuentra el fichero.");

    result = p.loadKeyMapFile (writeText ("grande.txt", "# " + std::string (1024 * 1024, 'x') + "\n"));
    EXPECT_FALSE (result.loaded);
    EXPECT_EQ (result.message, juce::String::fromUTF8 ("El fichero pesa más de 1 MB: no es un mapa de teclas."));

    result = p.loadKeyMapFile (writeText ("vacio.txt", "hola\n[notas]\n"));
    EXPECT_FALSE (result.loaded);
    EXPECT_EQ (result.message, juce::String::fromUTF8 ("El fichero no trae keyswitches ni notas de percusión. 2 líneas no se entienden; "
                                                       "la primera: linea 1: no se entiende"));
    EXPECT_TRUE (p.bounce == before);
    EXPECT_TRUE (p.getUndoLabel().isEmpty());

    result = p.loadKeyMapFile (writeText ("lead.txt", "antelacion = 30\n"));
    EXPECT_TRUE (result.loaded);
    EXPECT_EQ (result.message, juce::String::fromUTF8 ("Mapa cargado: 0 keyswitches y 0 notas de percusión."));
    EXPECT_EQ (p.bounce.bounceLead, 30);

    const testing_support::ScopedLanguage english (1);
    result = p.loadKeyMapFile (writeText ("en.txt", "duracion = 12\ntempo = 3\n"));
    EXPECT_EQ (result.message, "Map loaded: 0 keyswitches and 0 percussion notes. 1 lines could not be read; the first: line 2: unknown key tempo");
}

TEST (KeyMapFile, TheMessageCountsWhatTheFileSets)
{
    // Five keyswitches given notes, the rest of the part's techniques cleared
    // with "-", one range bound: the message says 5 and 1, not every entry read.
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    const std::string text = "[keyswitches]\n"
                             "0 Violines: Legato=C0; Long=-; Pizzicato=D0; Staccato=-; Con Sordino=-\n"
                             "1 Violas: Legato=E0; Long=F0; Pizzicato=G0; Staccato=-; Con Sordino=-\n"
                             "[rangos]\n"
                             "2 Chelos: desde=C2; hasta=-\n"
                             "3 Contrabajos: desde=-; hasta=-\n";
    const auto result = p.loadKeyMapFile (writeText ("cinco.txt", text));
    EXPECT_TRUE (result.loaded) << result.message;
    EXPECT_EQ (result.message, juce::String::fromUTF8 ("Mapa cargado: 5 keyswitches y 0 notas de percusión y 1 rangos."));
}

TEST (KeyMapFile, LoadsWhateverLineEndsAndUnicodeFormAnEditorSavedItIn)
{
    MelvaneProcessor from (MultiSampler::StartupBank::none);
    from.bounce.bounceTechs[3][0].note = 36;
    from.bounce.bounceLead = 30;
    auto percussion = from.getPercussionMap();
    percussion[5] = 41;
    from.setPercussionMap (percussion);
    const auto saved = testing_support::freshFolder ("keymap-forms").getChildFile ("mapa.txt");
    ASSERT_TRUE (from.saveKeyMapFile (saved));
    juce::MemoryBlock bytes;
    ASSERT_TRUE (saved.loadFileAsData (bytes));
    std::string crLf (static_cast<const char*> (bytes.getData()), bytes.getSize());
    // Every text below holds an accented letter, so a wrong decoding shows.
    crLf = "# Mapa de percusión\r\n" + crLf;

    const auto replaceAll = [] (std::string text, const std::string& from, const std::string& to)
    {
        for (size_t at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
            text.replace (at, from.size(), to);
        return text;
    };
    const auto utf16 = [] (const std::string& utf8, bool littleEndian, bool mark)
    {
        const auto wide = juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
        std::string out;
        if (mark)
            out += littleEndian ? std::string ("\xFF\xFE") : std::string ("\xFE\xFF");
        for (auto p = wide.toUTF16(); ! p.isEmpty(); ++p)
        {
            const auto unit = (uint16_t) *p.getAddress();
            const char lo = (char) (unit & 0xff), hi = (char) (unit >> 8);
            out += littleEndian ? std::string { lo, hi } : std::string { hi, lo };
        }
        return out;
    };
    const auto crOnly = replaceAll (crLf, "\r\n", "\r");
    const auto lfOnly = replaceAll (crLf, "\r\n", "\n");

    struct Case { const char* name; std::string bytes; };
    const Case cases[] = {
        { "CR LF", crLf },
        { "CR only", crOnly },
        { "LF only", lfOnly },
        { "UTF-8 with a mark, CR only", "\xEF\xBB\xBF" + crOnly },
        { "UTF-16 LE with a mark", utf16 (crLf, true, true) },
        { "UTF-16 BE with a mark", utf16 (crLf, false, true) },
        { "UTF-16 LE without a mark, CR only", utf16 (crOnly, true, false) },
        { "UTF-16 BE without a mark", utf16 (lfOnly, false, false) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MelvaneProcessor to (MultiSampler::StartupBank::none);
        const auto result = to.loadKeyMapFile (writeText ("forma.txt", c.bytes));
        EXPECT_TRUE (result.loaded) << result.message;
        EXPECT_FALSE (result.message.contains ("no se entienden")) << result.message;
        EXPECT_EQ (to.bounce.bounceTechs[3][0].note, 36);
        EXPECT_EQ (to.bounce.bounceLead, 30);
        EXPECT_EQ (to.getPercussionMap(), from.getPercussionMap());
    }
}

TEST (KeyMapFile, TheMessageCountsUnreadLinesNotTheirErrors)
{
    // One [rangos] line with three bad notes and one good keyswitch line:
    // one line could not be read, however many of its items were bad.
    MelvaneProcessor p (MultiSampler::StartupBank::none);
    const std::string text = "[keyswitches]\n"
                             "0 Violines: Legato=C0\n"
                             "[rangos]\n"
                             "2 Chelos: desde=X9; hasta=Y9; otro=Z9\n";
    const auto result = p.loadKeyMapFile (writeText ("una.txt", text));
    EXPECT_TRUE (result.loaded) << result.message;
    EXPECT_TRUE (result.message.contains (juce::String::fromUTF8 (" 1 líneas no se entienden; la primera: linea 4: ")))
        << result.message;

    const auto map = readKeyswitchMap (text, numParts);
    EXPECT_EQ (map.unreadLines, 1);
    EXPECT_GE (map.errors.size(), 2u) << "each bad item is still told";
}
