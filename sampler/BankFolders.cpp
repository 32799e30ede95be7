/*
 * Finds the sound bank the engine loads at start and every fallback bank after it. The search
 * places come either from the operating system or from a process-wide override that sits behind
 * one mutex. forEachDefaultBank offers banks to a visitor in a fixed order: the installed bank
 * folder, then the default SoundFont in each candidate folder, then in "Fenwald/Assets" folders up
 * to three levels above a candidate, then every .sf2 file of each candidate. Each full path is
 * offered at most once. findDefaultBankIn keeps only the first bank offered. The candidate list
 * comes from the app-data and system data folders, the folder chains above the module and the
 * executable, and the working folder.
 */
#include "sampler/BankFolders.h"

#include "platform/FileKind.h"
#include "platform/ShellFolders.h"
#include "sampler/SfzFolder.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <set>

namespace fenwald
{
namespace
{
    // A function-local static is built on first use, so the mutex exists before any caller locks
    // it, whatever the order in which statics are initialised.
    std::mutex& overrideMutex()
    {
        static std::mutex m;
        return m;
    }

    // The override itself; every read and write of it below holds overrideMutex.
    std::optional<BankSearchPlaces>& placesOverride()
    {
        static std::optional<BankSearchPlaces> places;
        return places;
    }

    // At most this many folders from one call of addFolderAndParents.
    constexpr int maxFoldersPerWalk = 10;

    // An empty File counts as holding nothing, so an unset search place never matches.
    bool holdsFile (const juce::File& folder, const char* name)
    {
        return folder != juce::File() && folder.getChildFile (name).existsAsFile();
    }

    /** A bank file the search may offer: a regular file only, since a pipe
        or device of that name would block the loader forever. */
    bool isBankFile (const juce::File& file)
    {
        return platform::fileKind (file) == platform::FileKind::regularFile;
    }

    // A levels value of 0 returns the folder unchanged; for example, /a/b/c with 2 gives /a.
    juce::File nthParent (juce::File folder, int levels)
    {
        for (int i = 0; i < levels; ++i)
            folder = folder.getParentDirectory();
        return folder;
    }

    /** The .sf2 files of a folder (not recursive), by name so that the
        order does not depend on the file system's listing order. */
    juce::Array<juce::File> soundFontsIn (const juce::File& folder)
    {
        // An empty or missing folder gives an empty list rather than a search of the current
        // directory.
        if (folder == juce::File() || ! folder.isDirectory())
            return {};

        auto files = folder.findChildFiles (juce::File::findFiles, false, "*.sf2");
        // Drops anything matching *.sf2 that is not a regular file, such as a pipe or a device.
        files.removeIf ([] (const juce::File& f) { return ! isBankFile (f); });
        std::stable_sort (files.begin(), files.end(),
                          [] (const juce::File& a, const juce::File& b)
                          { return a.getFullPathName().compare (b.getFullPathName()) < 0; });
        return files;
    }

    /** The first .sf2 file of a folder by name, or an empty File. */
    juce::File firstSoundFontIn (const juce::File& folder)
    {
        const auto files = soundFontsIn (folder);
        return files.isEmpty() ? juce::File() : files.getFirst();
    }
}

// Reads only the live system locations; it never looks at the override.
BankSearchPlaces BankSearchPlaces::fromSystem()
{
    BankSearchPlaces places;
    places.localAppData = platform::shellFolder (platform::ShellFolder::localAppData);
    places.roamingAppData = platform::shellFolder (platform::ShellFolder::roamingAppData);
    // The machine-wide data folders take the place of "C:/ProgramData".
    places.systemDataFolders = { juce::File ("/usr/local/share"), juce::File ("/usr/share") };
    places.moduleFile = fenwald::moduleFile();
    places.executableFile = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    places.workingFolder = juce::File::getCurrentWorkingDirectory();
    return places;
}

// The lock is held only while the override is copied, so fromSystem runs unlocked.
BankSearchPlaces BankSearchPlaces::current()
{
    {
        const std::lock_guard<std::mutex> guard (overrideMutex());
        if (placesOverride())
            return *placesOverride();
    }
    return fromSystem();
}

// Passing nullopt clears the override, and current() then falls back to fromSystem.
void setBankSearchPlacesOverride (std::optional<BankSearchPlaces> places)
{
    const std::lock_guard<std::mutex> guard (overrideMutex());
    placesOverride() = std::move (places);
}

std::optional<BankSearchPlaces> getBankSearchPlacesOverride()
{
    const std::lock_guard<std::mutex> guard (overrideMutex());
    return placesOverride();
}

juce::File bankRootFolder (const BankSearchPlaces& places)
{
    // For example, a localAppData of ~/.local/share gives ~/.local/share/Brisolde/Bancos.
    return places.localAppData.getChildFile ("Brisolde").getChildFile ("Bancos");
}

juce::File findInstalledBankFolder (const BankSearchPlaces& places)
{
    // Any non-empty value hides installed banks, even "0"; an unset or empty variable does not.
    if (const char* value = std::getenv (ignoreInstalledBanksVariable); value != nullptr && *value != 0)
        return {};

    const auto root = bankRootFolder (places);
    const auto preferred = root.getChildFile ("Ventrosk Orquesta");
    // The preferred folder wins without the root being listed, even when other installed folders
    // sort before it.
    if (holdsFile (preferred, ".instalado"))
        return preferred;

    if (! root.isDirectory())
        return {};

    // Only the direct sub-folders are listed, so each is tested for its own .instalado marker.
    auto folders = root.findChildFiles (juce::File::findDirectories, false, "*");
    std::stable_sort (folders.begin(), folders.end(),
                      [] (const juce::File& a, const juce::File& b)
                      { return a.getFullPathName().compare (b.getFullPathName()) < 0; });

    for (const auto& folder : folders)
        if (holdsFile (folder, ".instalado"))
            return folder;

    return {};
}

juce::File moduleFile()
{
    return platform::ownModuleFile();
}

void addFolderAndParents (std::vector<juce::File>& folders, const juce::File& folder)
{
    auto current = folder;
    // For /opt/app/lib this appends /opt/app/lib, /opt/app and /opt, then stops at /, whose parent
    // is itself. The count caps deep paths at 10 folders.
    for (int added = 0; added < maxFoldersPerWalk && current != juce::File(); ++added)
    {
        const auto parent = current.getParentDirectory();
        if (parent == current)
            break; // the root: not a place for a bank

        folders.push_back (current);
        current = parent;
    }
}

std::vector<juce::File> defaultBankCandidateFolders (const BankSearchPlaces& places)
{
    std::vector<juce::File> candidates;

    // For each word in turn, the order is local app data, roaming app data, then the system
    // folders in their listed order.
    for (const char* word : { "Brisolde", "Fenwald" })
    {
        if (places.localAppData != juce::File())
            candidates.push_back (places.localAppData.getChildFile (word));
        if (places.roamingAppData != juce::File())
            candidates.push_back (places.roamingAppData.getChildFile (word));
        for (const auto& system : places.systemDataFolders)
            if (system != juce::File())
                candidates.push_back (system.getChildFile (word));
    }

    // When the module and the executable share a folder, its chain is appended twice; the offered
    // set in forEachDefaultBank drops the repeats.
    if (places.moduleFile != juce::File())
        addFolderAndParents (candidates, places.moduleFile.getParentDirectory());
    if (places.executableFile != juce::File())
        addFolderAndParents (candidates, places.executableFile.getParentDirectory());

    if (places.workingFolder != juce::File())
    {
        candidates.push_back (places.workingFolder);
        candidates.push_back (places.workingFolder.getChildFile ("Assets"));
        // This reaches a sibling of the working folder, for a program run from a build folder
        // beside the Fenwald tree.
        candidates.push_back (places.workingFolder.getChildFile ("../Fenwald/Assets"));
    }
    return candidates;
}

juce::File bankInFolder (const juce::File& folder)
{
    if (folder == juce::File() || ! folder.isDirectory())
        return {};
    // A folder holding .sfz files is itself the bank; the folder is returned, not a file inside
    // it.
    if (isSfzBankFolder (folder))
        return folder;
    return firstSoundFontIn (folder);
}

bool forEachDefaultBank (const BankSearchPlaces& places, bool skipInstalled,
                         const std::function<bool (const juce::File&)>& visit)
{
    // Full paths already offered; a path seen again never reaches visit.
    std::set<juce::String> offered;
    const auto offer = [&] (const juce::File& bank)
    {
        // Insertion comes first, so a repeated path short-circuits to false and the search goes
        // on.
        return offered.insert (bank.getFullPathName()).second && visit (bank);
    };

    // An installed folder that holds no bank (an archive of the right hash
    // can hold anything) would leave the engine silent: the search goes on.
    if (! skipInstalled)
        if (const auto installed = findInstalledBankFolder (places); bankInFolder (installed) != juce::File())
            if (offer (installed))
                return true;

    // The candidate list is built once and reused by the three passes below.
    const auto candidates = defaultBankCandidateFolders (places);

    // Second pass: the default SoundFont placed directly in a candidate folder.
    for (const auto& folder : candidates)
        if (folder != juce::File() && isBankFile (folder.getChildFile (defaultBankFileName)))
            if (offer (folder.getChildFile (defaultBankFileName)))
                return true;

    // Third pass: for a candidate /home/u/build/bin, level 2 tries /home/u/Fenwald/Assets/
    // followed by the default file name.
    for (const auto& folder : candidates)
        for (int levels = 1; levels <= 3; ++levels)
        {
            const auto file = nthParent (folder, levels).getChildFile ("Fenwald/Assets").getChildFile (defaultBankFileName);
            if (isBankFile (file) && offer (file))
                return true;
        }

    // Last pass: every .sf2 file of each candidate, sorted by name within the folder.
    for (const auto& folder : candidates)
        for (const auto& file : soundFontsIn (folder))
            if (offer (file))
                return true;

    // False when no bank was offered, or when visit never asked to stop.
    return false;
}

juce::File findDefaultBankIn (const BankSearchPlaces& places, bool skipInstalled)
{
    juce::File found;
    // Returning true stops at the first bank offered, so found keeps that bank, or stays empty.
    forEachDefaultBank (places, skipInstalled, [&found] (const juce::File& bank)
    {
        found = bank;
        return true;
    });
    return found;
}

} // namespace fenwald
