/*
 * Holds the process-wide interface language and translates Spanish literals to English through a
 * hash map built once from the static table. The saved choice lives in a small text file that is
 * read with validation and written atomically. A lookup returns either a table pointer or the
 * caller's own pointer, so the result never needs freeing.
 */
#include "language/Translation.h"

#include "language/Fnv1a.h"
#include "language/TranslationTable.h"
#include "platform/AtomicFile.h"
#include "platform/ShellFolders.h"
#include "platform/SystemLocale.h"

#include <atomic>
#include <string>
#include <unordered_map>

namespace
{
    // An atomic int lets any thread read the language while another thread sets it.
    std::atomic<int> currentLanguage { 0 };

    // The setting file holds one short word; anything larger is not ours.
    constexpr juce::int64 maxLanguageFileBytes = 4096;

    using LookupMap = std::unordered_map<std::string, const char*, Fnv1aHash>;

    const LookupMap& lookupMap()
    {
        // A function-local static is built once, with thread-safe initialisation, on first use.
        // Because Spanish returns early, that first use is the first English lookup.
        static const LookupMap map = []
        {
            LookupMap m (8);
            m.max_load_factor (1.0f);
            for (size_t i = 0; i < translationTableSize; ++i)
                m.emplace (translationTable[i].spanish, translationTable[i].english); // the first row of a key wins
            return m;
        }();
        return map;
    }
}

int getLanguage() noexcept            { return currentLanguage.load(); }
void setLanguage (int language) noexcept
{
    // The checked writer's own reasons (a FIFO at the target) then follow the choice too.
    platform::setOwnReasonTranslator (&translate);
    currentLanguage.store (language);
}

const char* translate (const char* text) noexcept
{
    if (text == nullptr || getLanguage() == 0)
        return text;

    try
    {
        const auto& map = lookupMap();
        // The lookup needs an owning std::string key, which is the only step here that can throw.
        const auto found = map.find (std::string (text));
        return found != map.end() ? found->second : text;
    }
    catch (...)
    {
        return text; // out of memory while building the key: show the Spanish
    }
}

juce::String tr (const char* text)
{
    return juce::String::fromUTF8 (translate (text));
}

int languageFromLocaleCode (const juce::String& code) noexcept
{
    // Only the first two characters count. "es_MX" and "ES" give Spanish; "en_US", "e" and an
    // empty code give English.
    if (code.length() >= 2
        && juce::CharacterFunctions::toLowerCase (code[0]) == 'e'
        && juce::CharacterFunctions::toLowerCase (code[1]) == 's')
        return 0;
    return 1;
}

juce::File languageSettingFile (const juce::String& productName)
{
    return platform::shellFolder (platform::ShellFolder::roamingAppData)
               .getChildFile (productName)
               .getChildFile ("idioma.txt");
}

juce::String readLanguageSetting (const juce::String& productName)
{
    const auto file = languageSettingFile (productName);
    // A missing file, or one larger than 4096 bytes, counts as "auto" without being read.
    if (! file.existsAsFile() || file.getSize() > maxLanguageFileBytes)
        return "auto";

    // Trimming and lower-casing accept " EN\n" as "en"; any other word falls back to "auto".
    const auto word = file.loadFileAsString().trim().toLowerCase();
    return (word == "es" || word == "en") ? word : juce::String ("auto");
}

int languageIndexFromSetting (const juce::String& setting)
{
    if (setting == "es") return 0;
    if (setting == "en") return 1;
    return languageFromLocaleCode (platform::systemLanguageCode());
}

void applySavedLanguage (const juce::String& productName)
{
    setLanguage (languageIndexFromSetting (readLanguageSetting (productName)));
}

juce::Result writeLanguageSettingChecked (const juce::String& productName, const juce::String& setting)
{
    const auto file = languageSettingFile (productName);
    // createDirectory succeeds when the folder already exists, so only a real failure reports the
    // folder's path and the reason.
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return juce::Result::fail (file.getParentDirectory().getFullPathName() + ": " + made.getErrorMessage());
    const auto bytes = setting.toStdString();
    if (const auto written = platform::writeFileAtomicallyChecked (file, bytes.data(), bytes.size()); written.failed())
        return juce::Result::fail (platform::describeWriteFailure (file, written));
    return juce::Result::ok();
}

bool writeLanguageSetting (const juce::String& productName, const juce::String& setting)
{
    return writeLanguageSettingChecked (productName, setting).wasOk();
}
