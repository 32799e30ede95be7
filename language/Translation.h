#pragma once

#include <juce_core/juce_core.h>

/** The interface language: 0 Spanish, 1 English. One process-wide value that
    every plug-in instance of the process shares. Any thread. */
int getLanguage() noexcept;
void setLanguage (int language) noexcept;

/** The English text of a Spanish interface text when English is chosen; the
    text itself (the same pointer) in Spanish, for null, or when the table has
    no row for it. Texts built at run time are translated piece by piece.
    Any thread; the lookup map is built once, on the first English lookup. */
const char* translate (const char* text) noexcept;

/** translate() as a display string. */
juce::String tr (const char* text);

/** 0 (Spanish) when the code starts with "es" in either case, else 1. */
int languageFromLocaleCode (const juce::String& code) noexcept;

/** "es" or "en" from idioma.txt in the product's settings folder, trimmed and
    in lower case; "auto" for anything else or a missing file. Message thread. */
juce::String readLanguageSetting (const juce::String& productName);

/** "es" gives 0, "en" 1, anything else the system language. */
int languageIndexFromSetting (const juce::String& setting);

/** Reads the setting and applies it. Message thread. */
void applySavedLanguage (const juce::String& productName);

/** The language file: roaming application data / product / "idioma.txt". */
juce::File languageSettingFile (const juce::String& productName);

/** Writes "es", "en" or "auto", creating the folder when needed; false when the
    file cannot be written. Message thread. */
bool writeLanguageSetting (const juce::String& productName, const juce::String& setting);
/** writeLanguageSetting saying why it failed: "<path>: <system's reason>".
    A failed write leaves the setting that was there. Message thread. */
juce::Result writeLanguageSettingChecked (const juce::String& productName, const juce::String& setting);
