// Every test runs in an isolated home: temporary HOME and XDG folders, the
// interface language fixed to Spanish through the locale, no idioma.txt.
// Each test program links this main and the isolation steps of its layers.

#include "language/Translation.h"
#include "tests/TestEnvironment.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <vector>

namespace juce
{
    // The framework's own step of its message loop on Linux (juce_events):
    // runs one posted message; false when there is none.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace testing_support
{
namespace
{
    juce::File& rootFolder()
    {
        static juce::File root;
        return root;
    }

    std::vector<void (*)()>& isolationSteps()
    {
        static std::vector<void (*)()> steps;
        return steps;
    }

    std::optional<std::string> currentValue (const char* name)
    {
        if (const char* value = std::getenv (name))
            return std::string (value);
        return std::nullopt;
    }

    void setValue (const std::string& name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv (name.c_str(), value->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }
}

juce::File isolatedRoot() { return rootFolder(); }

double processCpuMilliseconds()
{
    timespec now {};
    ::clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

void pumpMessagesFor (int ms)
{
    const auto pumpPending = [] { for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue (true); ++i) {} };
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, ms);
    while (juce::Time::getMillisecondCounter() < end)
    {
        pumpPending();
        juce::Thread::sleep (5);
    }
    pumpPending();
}

IsolationStep::IsolationStep (void (*setUp)()) { isolationSteps().push_back (setUp); }

ScopedEnvironment::ScopedEnvironment (std::initializer_list<std::pair<const char*, std::optional<std::string>>> values)
{
    for (const auto& [name, value] : values)
    {
        saved.emplace (name, currentValue (name));
        setValue (name, value);
    }
}

ScopedEnvironment::~ScopedEnvironment()
{
    for (const auto& [name, value] : saved)
        setValue (name, value);
}

juce::File freshFolder (const juce::String& name)
{
    auto folder = rootFolder().getChildFile ("scratch").getNonexistentChildFile (name, {}, false);
    folder.createDirectory();
    return folder;
}

juce::String fileNamesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no))
        names.add (f.getFileName());
    names.sort (false);
    return names.joinIntoString (", ");
}

ScopedLanguage::ScopedLanguage (int language) { setLanguage (language); }
ScopedLanguage::~ScopedLanguage() { setLanguage (0); }

bool setReadOnlyWithFolder (const juce::File& file, bool locked)
{
    const auto folder = file.getParentDirectory().getFullPathName();
    ::chmod (file.getFullPathName().toRawUTF8(), locked ? 0444 : 0644);
    ::chmod (folder.toRawUTF8(), locked ? 0555 : 0755);
    if (::geteuid() == 0)
        return std::system (("chattr " + juce::String (locked ? "+i" : "-i") + " '" + file.getFullPathName() + "' '" + folder + "' 2>/dev/null").toRawUTF8()) == 0;
    return true;
}

void expectGoldenText (const juce::String& actual, const char* fileName)
{
    const auto file = juce::File (QUILLMERE_TEST_DATA).getChildFile (fileName);
    const char* update = std::getenv ("QUILLMERE_UPDATE_GOLDEN");
    if (update != nullptr && std::string (update) == "1")
    {
        ASSERT_TRUE (file.replaceWithText (actual, false, false, nullptr)) << fileName;
        return;
    }
    ASSERT_TRUE (file.existsAsFile()) << fileName << " is missing (QUILLMERE_UPDATE_GOLDEN=1 writes it)";
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    EXPECT_EQ (bytes.toString().toStdString(), actual.toStdString()) << fileName;
}

class IsolatedEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // mkdtemp: test programs run side by side, and a name that is only
        // checked for existence could be taken by two of them at once (one's
        // tear-down would then delete the other's files).
        const auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("quillmere-tests-XXXXXX").getFullPathName().toStdString();
        std::vector<char> path (pattern.begin(), pattern.end());
        path.push_back ('\0');
        if (::mkdtemp (path.data()) == nullptr)
            std::abort();
        rootFolder() = juce::File (path.data());

        const auto home = rootFolder().getChildFile ("home");
        home.createDirectory();
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toRawUTF8(), 1);
        ::setenv ("LC_ALL", "es_ES.UTF-8", 1);
        ::unsetenv ("LC_MESSAGES");
        ::setenv ("LANG", "es_ES.UTF-8", 1);
        setLanguage (0);

        for (auto step : isolationSteps())
            step();
    }

    void TearDown() override
    {
        rootFolder().deleteRecursively();
    }
};

} // namespace testing_support

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new testing_support::IsolatedEnvironment());
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
