#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <vector>

// Where the engine looks for a sound bank when it starts: the bank that the
// download installed, else the default SoundFont in one of the usual folders.
// Message thread throughout.

namespace fenwald
{

/** The file name of the default SoundFont. */
inline constexpr const char* defaultBankFileName = "Sonatina_Symphonic_Orchestra.sf2";

/** Environment variable that, set to anything non-empty, hides installed banks. */
inline constexpr const char* ignoreInstalledBanksVariable = "BRISOLDE_SIN_DESCARGADOS";

/** The folders the search starts from. Everything the operating system would
    give is a field here, so that a test can point the whole search at
    temporary folders. */
struct BankSearchPlaces
{
    juce::File localAppData;                    ///< $XDG_DATA_HOME (default ~/.local/share)
    juce::File roamingAppData;                  ///< $XDG_CONFIG_HOME (default ~/.config)
    std::vector<juce::File> systemDataFolders;  ///< /usr/local/share, then /usr/share
    juce::File moduleFile;                      ///< the plug-in module or program holding this code
    juce::File executableFile;                  ///< the running program
    juce::File workingFolder;                   ///< the current working folder

    /** The places of this machine, or the override when one is set. */
    static BankSearchPlaces current();

    /** The places of this machine, ignoring any override. */
    static BankSearchPlaces fromSystem();
};

/** Tests replace the search places for the whole process; nullopt restores
    the real ones. */
void setBankSearchPlacesOverride (std::optional<BankSearchPlaces> places);
std::optional<BankSearchPlaces> getBankSearchPlacesOverride();

/** <local application data>/Brisolde/Bancos: the download installs each bank
    in a sub-folder of it. */
juce::File bankRootFolder (const BankSearchPlaces& places = BankSearchPlaces::current());

/** The installed bank's folder (one that holds ".instalado"), or an empty
    File: "Ventrosk Orquesta" first, else the first installed sub-folder by
    full path. Empty when BRISOLDE_SIN_DESCARGADOS is set. */
juce::File findInstalledBankFolder (const BankSearchPlaces& places = BankSearchPlaces::current());

/** The file of the module that holds this code (the plug-in, or the program). */
juce::File moduleFile();

/** Appends the folder, its parent, grandparent and so on: at most 10 folders
    from one call; a folder that is its own parent (the root) ends the walk
    and is not appended. */
void addFolderAndParents (std::vector<juce::File>& folders, const juce::File& folder);

/** The candidate folders of the default-bank search, in search order. */
std::vector<juce::File> defaultBankCandidateFolders (const BankSearchPlaces& places);

/** The bank a folder holds, as the engine loads it: the folder itself when
    it holds .sfz files, else its first .sf2 file by name, else an empty
    File. */
juce::File bankInFolder (const juce::File& folder);

/** The default bank: the installed bank folder when it holds a bank
    (bankInFolder; an installed folder without one is passed over, and so is
    any installed folder when skipInstalled is set), else the first candidate
    that holds the default SoundFont, else one in a "Fenwald/Assets" folder up
    to three levels above a candidate, else the first .sf2 file of the first
    candidate that has one; an empty File when nothing is found. */
juce::File findDefaultBankIn (const BankSearchPlaces& places, bool skipInstalled = false);

/** Every bank the default search can offer, in its order, each once: the
    installed bank folder (as findDefaultBankIn takes it), the default
    SoundFont in the candidates and in the "Fenwald/Assets" folders above
    them, then every .sf2 file of each candidate by name. visit returns true
    to stop; the result is true when it did. The first bank offered is
    findDefaultBankIn's; the others are where the search goes on when a bank
    found cannot sound. */
bool forEachDefaultBank (const BankSearchPlaces& places, bool skipInstalled,
                         const std::function<bool (const juce::File&)>& visit);

} // namespace fenwald
