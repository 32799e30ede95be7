#pragma once

#include "platform/MillisecondClock.h"

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>

namespace testing_support
{

/** The temporary root that every test's HOME and XDG folders live in. */
juce::File isolatedRoot();

/** A set-up step of a layer's isolation (such as keeping the sound bank
    search in empty folders), run once the isolated home exists and before the
    first test. A test program registers one with a static object in a source
    it compiles. */
struct IsolationStep
{
    explicit IsolationStep (void (*setUp)());
};

/** Sets (or with nullopt, unsets) environment variables for one scope and
    puts the old values back at its end. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (std::initializer_list<std::pair<const char*, std::optional<std::string>>> values);
    ~ScopedEnvironment();

private:
    std::map<std::string, std::optional<std::string>> saved;
};

/** A fresh, empty folder below the isolated root. */
juce::File freshFolder (const juce::String& name);

/** The names of a folder's files, hidden ones (a write not yet in place)
    included, sorted and joined with ", ". */
juce::String fileNamesIn (const juce::File& folder);

/** Sets the interface language for one scope; Spanish again at its end. */
struct ScopedLanguage
{
    explicit ScopedLanguage (int language);
    ~ScopedLanguage();
};

/** Holds the platform's millisecond counter at one reading for a scope, so
    edits that must fall within a time window (the undo merge) do so however
    slowly the machine runs them; the real clock again at its end. */
struct StandingClock
{
    StandingClock() { platform::setMillisecondCounterSource ([] { return 1000u; }); }
    ~StandingClock() { platform::setMillisecondCounterSource ({}); }
    StandingClock (const StandingClock&) = delete;
    StandingClock& operator= (const StandingClock&) = delete;
};

/** Runs the messages posted to this (the message) thread for about ms
    milliseconds, then every one still pending. */
void pumpMessagesFor (int ms);

/** Processor time this process has used so far, all its threads together,
    in milliseconds. A promise of work not done ("refused without reading the
    whole expansion") is measured with it: a loaded machine stretches the
    wall clock, not the work. */
double processCpuMilliseconds();

/** Makes a file and its folder read-only (locked) or writable again: by
    their modes, and for a user whose rights ignore modes (root), by the file
    system's immutable flag. False when, as root, that flag could not be
    changed, so the test knows the folder did not become read-only. */
bool setReadOnlyWithFolder (const juce::File& file, bool locked);

/** Compares a text with the golden file of that name in tests/data, byte for
    byte; with QUILLMERE_UPDATE_GOLDEN=1 it rewrites the file instead, on purpose. */
void expectGoldenText (const juce::String& actual, const char* fileName);

} // namespace testing_support
