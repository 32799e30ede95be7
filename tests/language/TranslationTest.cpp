#include "language/BankServer.h"
#include "language/Fnv1a.h"
#include "language/Translation.h"
#include "language/TranslationTable.h"
#include "tests/TestEnvironment.h"
#include "tests/platform/SmallDisk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace
{
    using testing_support::ScopedEnvironment;

    using testing_support::ScopedLanguage;

    /** The listed keys, one a line, quoted, "\n" standing for a line break. */
    std::vector<std::string> listedKeys()
    {
        std::ifstream in (QUILLMERE_TEST_DATA "/translation_keys.txt", std::ios::binary);
        std::vector<std::string> keys;
        for (std::string line; std::getline (in, line);)
        {
            if (line.size() < 2 || line.front() != '"' || line.back() != '"')
                continue;
            std::string key;
            for (size_t i = 1; i + 1 < line.size(); ++i)
            {
                if (line[i] == '\\' && i + 2 < line.size() && line[i + 1] == 'n') { key += '\n'; ++i; }
                else key += line[i];
            }
            keys.push_back (key);
        }
        return keys;
    }

    size_t leadingBlanks (const std::string& s)  { return s.find_first_not_of (' ') == std::string::npos ? s.size() : s.find_first_not_of (' '); }
    size_t trailingBlanks (const std::string& s) { auto p = s.find_last_not_of (' '); return p == std::string::npos ? s.size() : s.size() - 1 - p; }
}

TEST (TranslationTable, HoldsEveryListedKeyOnceWithAnEnglishText)
{
    const auto keys = listedKeys();
    ASSERT_EQ (keys.size(), 1170u);
    ASSERT_EQ (translationTableSize, 1407u);

    std::set<std::string> tableKeys;
    for (size_t i = 0; i < translationTableSize; ++i)
        EXPECT_TRUE (tableKeys.insert (translationTable[i].spanish).second) << "repeated key: " << translationTable[i].spanish;

    // Rows whose English is the Spanish text itself: names, units, signs.
    // Any other row with the same text in both columns was left untranslated.
    const std::set<std::string> sameInEnglish {
        "12 Scherzo",
        "15 Solo",
        "Base: ",
        "vibrato",
        "Melvane + Brisolde · ",
        "Release",
        "Reaper…",
        "BOUNCE: ",
        "augmentation",
        " [solo ",
        "  total: ",
        "Oboes 1+2",
        "Sonata 56",
        "Rondo 48",
        "Tempo",
        "Transp.",
        "tempo",
        " bpm, ",
        " → ",
        " …",
        "«",
        "Suspense",
        "Keyswitches",
        "keyswitch",
        " keyswitches",
    };

    const ScopedLanguage english (1);
    for (const auto& key : keys)
    {
        EXPECT_EQ (tableKeys.count (key), 1u) << "missing key: [" << key << "]";
        const std::string translated = translate (key.c_str());
        EXPECT_TRUE (translated != key || sameInEnglish.count (key) == 1) << "untranslated: [" << key << "]";
        EXPECT_NE (translated, "") << key;
    }
    for (size_t i = 0; i < translationTableSize; ++i)
    {
        const std::string es = translationTable[i].spanish;
        EXPECT_TRUE (es != translationTable[i].english || sameInEnglish.count (es) == 1) << "untranslated row: [" << es << "]";
    }
}

TEST (TranslationTable, EnglishKeepsEdgeBlanksAndLineBreaks)
{
    for (size_t i = 0; i < translationTableSize; ++i)
    {
        const std::string es = translationTable[i].spanish, en = translationTable[i].english;
        SCOPED_TRACE (es);
        EXPECT_EQ (leadingBlanks (es), leadingBlanks (en));
        EXPECT_EQ (trailingBlanks (es), trailingBlanks (en));
        EXPECT_EQ (std::count (es.begin(), es.end(), '\n'), std::count (en.begin(), en.end(), '\n'));
        EXPECT_EQ (es.rfind ('\n', 0) == 0, en.rfind ('\n', 0) == 0);
        EXPECT_EQ (! es.empty() && es.back() == '\n', ! en.empty() && en.back() == '\n');
    }
}

TEST (Translate, GivesTheFixedEnglishTexts)
{
    const ScopedLanguage english (1);
    const std::pair<const char*, const char*> rows[] = {
        { "melodía base", "base melody" },
        { "Audio exportado: ", "Audio exported: " },
        { "Generado con Melvane", "Generated with Melvane" },
        { "Idioma: automático", "Language: automatic" },
        { "MELVANE - Proyecto exportado\n\n", "MELVANE - Exported project\n\n" },
        { "LÍNEA 1 · IDENTIFICACIÓN Y TIEMPO\n", "LINE 1 · NAME AND TIME\n" },
        { "Corno inglés", "English horn" },
        { "Pista ", "Track " },
        { "Buscando los sonidos en " QUILLMERE_BANK_SERVER_HOST "...",
          "Looking for the sounds on " QUILLMERE_BANK_SERVER_HOST "..." },
    };
    for (const auto& [es, en] : rows)
        EXPECT_STREQ (translate (es), en) << es;
}

TEST (Translate, ReturnsTheSamePointerWhenThereIsNothingToTranslate)
{
    static const char* unknown = "texto que no es una clave";
    static const char* nearKey = "MELODÍA BASE"; // differs from keys only in case
    static const char* spaced = "melodía base ";  // and in a trailing blank

    {
        const ScopedLanguage english (1);
        EXPECT_EQ (translate (unknown), unknown);
        EXPECT_EQ (translate (nearKey), nearKey);
        EXPECT_EQ (translate (spaced), spaced);
        EXPECT_EQ (translate (nullptr), nullptr);
    }

    static const char* key = "melodía base";
    EXPECT_EQ (translate (key), key); // Spanish: every text unchanged
}

TEST (Fnv1a, MatchesThePublishedVectors)
{
    EXPECT_EQ (fnv1a64 (""), 0xcbf29ce484222325ull);
    EXPECT_EQ (fnv1a64 ("a"), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ (fnv1a64 ("foobar"), 0x85944171f73967e8ull);
    EXPECT_EQ (fnv1a32 (""), 0x811c9dc5u);
    EXPECT_EQ (fnv1a32 ("a"), 0xe40c292cu);
    EXPECT_EQ (fnv1a32 ("foobar"), 0xbf9cf968u);
}

TEST (LanguageSetting, LocaleCodes)
{
    const std::pair<const char*, int> cases[] = {
        { "es", 0 }, { "ES", 0 }, { "Es", 0 }, { "es_ES", 0 }, { "eS-MX", 0 },
        { "", 1 }, { "e", 1 }, { "en", 1 }, { "fr", 1 }, { "se", 1 },
    };
    for (const auto& [code, expected] : cases)
        EXPECT_EQ (languageFromLocaleCode (code), expected) << code;
}

TEST (LanguageSetting, ReadsTheWordInTheFileOrAuto)
{
    const auto file = languageSettingFile ("Quillmere");
    const std::pair<const char*, const char*> cases[] = {
        { " EN \n", "en" }, { "es", "es" }, { "\tEs\r\n", "es" },
        { "english", "auto" }, { "", "auto" }, { "en es", "auto" }, { "auto", "auto" },
    };
    for (const auto& [content, expected] : cases)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (content));
        EXPECT_EQ (readLanguageSetting ("Quillmere"), juce::String (expected)) << '[' << content << ']';
    }

    file.deleteFile();
    EXPECT_EQ (readLanguageSetting ("Quillmere"), "auto");

    // An oversized file is not a setting.
    juce::String big = "en";
    big << juce::String::repeatedString (" ", 10000);
    file.replaceWithText (big);
    EXPECT_EQ (readLanguageSetting ("Quillmere"), "auto");
    file.deleteFile();
}

TEST (LanguageSetting, WritesAndAppliesTheChoice)
{
    ASSERT_TRUE (writeLanguageSetting ("Quillmere", "en"));
    applySavedLanguage ("Quillmere");
    EXPECT_EQ (getLanguage(), 1);

    ASSERT_TRUE (writeLanguageSetting ("Quillmere", "es"));
    applySavedLanguage ("Quillmere");
    EXPECT_EQ (getLanguage(), 0);

    languageSettingFile ("Quillmere").deleteFile();
}

TEST (LanguageSetting, AutoFollowsTheLocaleVariablesInOrder)
{
    struct Case { std::optional<std::string> all, messages, lang; int expected; };
    const Case cases[] = {
        { "es_ES.UTF-8", "en_GB.UTF-8", "en_US.UTF-8", 0 },
        { "", "es_AR.UTF-8", "en_US.UTF-8", 0 },          // an empty LC_ALL is skipped
        { std::nullopt, "en_GB.UTF-8", "es_ES.UTF-8", 1 },
        { std::nullopt, std::nullopt, "es_MX.UTF-8", 0 },
        { std::nullopt, std::nullopt, "de_DE.UTF-8", 1 },
        { "C", std::nullopt, "es_ES.UTF-8", 1 },           // "C" names no language
    };
    for (const auto& c : cases)
    {
        const ScopedEnvironment env { { "LC_ALL", c.all }, { "LC_MESSAGES", c.messages }, { "LANG", c.lang } };
        EXPECT_EQ (languageIndexFromSetting ("auto"), c.expected)
            << c.all.value_or ("-") << ' ' << c.messages.value_or ("-") << ' ' << c.lang.value_or ("-");
    }

    const ScopedEnvironment spanish { { "LC_ALL", "es_ES.UTF-8" } };
    EXPECT_EQ (languageIndexFromSetting ("en"), 1);
    EXPECT_EQ (languageIndexFromSetting ("es"), 0);
}

TEST (LanguageSetting, AFullDiskKeepsTheSettingThatWasThereAndSaysWhy)
{
    const auto file = languageSettingFile ("Quillmere");
    testing_support::SmallDisk disk (file.getParentDirectory(), "64k");
    if (! disk.mounted)
        GTEST_SKIP() << "cannot mount a small disk here";
    ASSERT_TRUE (writeLanguageSetting ("Quillmere", "en"));
    ASSERT_TRUE (disk.fill());

    const auto written = writeLanguageSettingChecked ("Quillmere", "es");
    EXPECT_TRUE (written.failed());
    EXPECT_EQ (written.getErrorMessage(), file.getFullPathName() + ": " + juce::String (std::strerror (ENOSPC)));
    EXPECT_FALSE (writeLanguageSetting ("Quillmere", "auto"));
    EXPECT_EQ (file.loadFileAsString(), "en");
    EXPECT_EQ (readLanguageSetting ("Quillmere"), "en");
    EXPECT_EQ (disk.namesHeld(), juce::StringArray { "idioma.txt" });
}
