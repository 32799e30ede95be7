/*
 * Tests bank-folder search against a throwaway tree. TempPlaces points every search place below
 * one fresh folder. Each test then creates folders, marker files and bank files step by step,
 * checking after each step which folder or file the fenwald search functions pick. Later steps
 * rely on files made by earlier ones, so their order matters. Tests that depend on
 * BRISOLDE_SIN_DESCARGADOS set it through ScopedEnvironment, and the override test puts back
 * whatever override it found.
 */
#include "sampler/BankFolders.h"
#include "tests/TestEnvironment.h"

#include <gtest/gtest.h>

using testing_support::ScopedEnvironment;

namespace
{
    /** Search places that all live below one fresh temporary folder. */
    struct TempPlaces
    {
        juce::File root = testing_support::freshFolder ("places");
        fenwald::BankSearchPlaces places;

        TempPlaces()
        {
            places.localAppData = folder ("local");
            places.roamingAppData = folder ("roaming");
            places.systemDataFolders = { folder ("usr-local-share"), folder ("usr-share") };
            // Only the folders of the module and executable are created, never the files
            // themselves; the candidate list is built from those folders.
            places.moduleFile = folder ("plugins/x/y").getChildFile ("Quillmere.so");
            places.executableFile = folder ("bin").getChildFile ("host");
            places.workingFolder = folder ("work/cwd");
        }

        juce::File folder (const juce::String& path) const
        {
            auto f = root.getChildFile (path);
            f.createDirectory();
            return f;
        }

        // Creates the parent folders first, so a marker such as "Zeta/.instalado" takes one call;
        // it writes one character so the file exists.
        static juce::File touch (const juce::File& file)
        {
            file.getParentDirectory().createDirectory();
            file.replaceWithText ("x");
            return file;
        }
    };
}

TEST (BankFolders, InstalledBankPrefersVentroskThenFirstByPathAndHonoursTheSwitch)
{
    TempPlaces t;
    const auto root = fenwald::bankRootFolder (t.places);
    EXPECT_EQ (root, t.places.localAppData.getChildFile ("Brisolde/Bancos"));

    // Nothing is installed yet, so the search gives the empty File.
    EXPECT_EQ (fenwald::findInstalledBankFolder (t.places), juce::File());

    // A folder without ".instalado" is an unfinished download.
    root.getChildFile ("Beta").createDirectory();
    TempPlaces::touch (root.getChildFile ("Zeta/.instalado"));
    TempPlaces::touch (root.getChildFile ("Alfa/.instalado"));
    // Alfa wins over Zeta by name, and Beta is skipped because it has no marker.
    EXPECT_EQ (fenwald::findInstalledBankFolder (t.places), root.getChildFile ("Alfa"));

    TempPlaces::touch (root.getChildFile ("Ventrosk Orquesta/.instalado"));
    // The Ventrosk folder beats Alfa even though it sorts later.
    EXPECT_EQ (fenwald::findInstalledBankFolder (t.places), root.getChildFile ("Ventrosk Orquesta"));

    {
        const ScopedEnvironment env { { "BRISOLDE_SIN_DESCARGADOS", "1" } };
        EXPECT_EQ (fenwald::findInstalledBankFolder (t.places), juce::File());
    }
    {
        // An empty value does not hide installed banks: the Ventrosk folder is found again.
        const ScopedEnvironment env { { "BRISOLDE_SIN_DESCARGADOS", "" } };
        EXPECT_EQ (fenwald::findInstalledBankFolder (t.places), root.getChildFile ("Ventrosk Orquesta"));
    }
}

TEST (BankFolders, FolderAndParentsStopBeforeTheRootAndAfterTenFolders)
{
    std::vector<juce::File> folders;
    fenwald::addFolderAndParents (folders, juce::File ("/a/b/c"));
    // The root itself is never added, so /a/b/c gives three folders.
    EXPECT_EQ (folders, (std::vector<juce::File> { juce::File ("/a/b/c"), juce::File ("/a/b"), juce::File ("/a") }));

    folders.clear();
    fenwald::addFolderAndParents (folders, juce::File ("/1/2/3/4/5/6/7/8/9/10/11/12"));
    ASSERT_EQ (folders.size(), 10u);
    // Twelve levels are cut to ten, running from /1/.../12 up to /1/2/3.
    EXPECT_EQ (folders.back(), juce::File ("/1/2/3"));

    folders.clear();
    fenwald::addFolderAndParents (folders, juce::File ("/"));
    EXPECT_TRUE (folders.empty());
}

TEST (BankFolders, CandidatesFollowTheSearchOrder)
{
    TempPlaces t;
    const auto candidates = fenwald::defaultBankCandidateFolders (t.places);
    ASSERT_GE (candidates.size(), 11u);

    const std::vector<juce::File> firstEight {
        t.places.localAppData.getChildFile ("Brisolde"), t.places.roamingAppData.getChildFile ("Brisolde"),
        t.places.systemDataFolders[0].getChildFile ("Brisolde"), t.places.systemDataFolders[1].getChildFile ("Brisolde"),
        t.places.localAppData.getChildFile ("Fenwald"), t.places.roamingAppData.getChildFile ("Fenwald"),
        t.places.systemDataFolders[0].getChildFile ("Fenwald"), t.places.systemDataFolders[1].getChildFile ("Fenwald")
    };
    // Brisolde folders come before Fenwald ones; within each name the order is local, roaming,
    // then the system folders.
    EXPECT_EQ (std::vector<juce::File> (candidates.begin(), candidates.begin() + 8), firstEight);
    EXPECT_EQ (candidates[8], t.places.moduleFile.getParentDirectory());
    // Next come the module's folder and its parent, plugins/x/y and plugins/x.
    EXPECT_EQ (candidates[9], t.places.moduleFile.getParentDirectory().getParentDirectory());

    const auto n = candidates.size();
    EXPECT_EQ (candidates[n - 3], t.places.workingFolder);
    EXPECT_EQ (candidates[n - 2], t.places.workingFolder.getChildFile ("Assets"));
    // With the working folder at work/cwd, the last candidate is the sibling work/Fenwald/Assets.
    EXPECT_EQ (candidates[n - 1], t.root.getChildFile ("work/Fenwald/Assets"));

    // The system folders of this machine stand for "C:/ProgramData".
    const auto system = fenwald::BankSearchPlaces::fromSystem();
    EXPECT_EQ (system.systemDataFolders, (std::vector<juce::File> { juce::File ("/usr/local/share"), juce::File ("/usr/share") }));
}

TEST (BankFolders, DefaultBankSearchTakesTheFirstRuleThatFinds)
{
    const ScopedEnvironment env { { "BRISOLDE_SIN_DESCARGADOS", std::nullopt } };
    TempPlaces t;
    EXPECT_EQ (fenwald::findDefaultBankIn (t.places), juce::File());

    // Rule 5: any .sf2 in the first candidate that has one (by name).
    const auto otherB = TempPlaces::touch (t.places.workingFolder.getChildFile ("b.sf2"));
    TempPlaces::touch (t.places.workingFolder.getChildFile ("c.sf2"));
    // With no default file anywhere, the first .sf2 by name in the working folder is taken: b.sf2,
    // not c.sf2.
    EXPECT_EQ (fenwald::findDefaultBankIn (t.places), otherB);
    const auto earlier = TempPlaces::touch (t.places.executableFile.getSiblingFile ("z.sf2"));
    // z.sf2 beside the executable wins even though it sorts last by name, because the bin folder
    // is an earlier candidate than the working folder.
    EXPECT_EQ (fenwald::findDefaultBankIn (t.places), earlier);

    // Rule 4: the default file in a Fenwald/Assets folder above a candidate.
    const auto assets = TempPlaces::touch (t.root.getChildFile ("plugins/Fenwald/Assets/Sonatina_Symphonic_Orchestra.sf2"));
    // plugins/Fenwald/Assets lies above the module's candidate folders, and its default file beats
    // any other .sf2.
    EXPECT_EQ (fenwald::findDefaultBankIn (t.places), assets);

    // Rule 3: the default file in a candidate; roaming comes before the system folders.
    const auto system = TempPlaces::touch (t.places.systemDataFolders[1].getChildFile ("Fenwald/Sonatina_Symphonic_Orchestra.sf2"));
    EXPECT_EQ (fenwald::findDefaultBankIn (t.places), system);
    const auto roaming = TempPlaces::touch (t.places.roamingAppData.getChildFile ("Fenwald/Sonatina_Symphonic_Orchestra.sf2"));
    EXPECT_EQ (fenwald::findDefaultBankIn (t.places), roaming);
    const auto brisolde = TempPlaces::touch (t.places.systemDataFolders[0].getChildFile ("Brisolde/Sonatina_Symphonic_Orchestra.sf2"));
    // The Brisolde system folder is candidate 2, ahead of roaming Fenwald at 5, so it beats both.
    EXPECT_EQ (fenwald::findDefaultBankIn (t.places), brisolde);

    // Rule 1: an installed bank wins over every file, unless hidden; an
    // installed folder holding no bank is passed over.
    const auto installed = fenwald::bankRootFolder (t.places).getChildFile ("Ventrosk Orquesta");
    TempPlaces::touch (installed.getChildFile (".instalado"));
    TempPlaces::touch (installed.getChildFile ("readme.txt"));
    // The installed folder holds only readme.txt, so it is passed over.
    EXPECT_EQ (fenwald::findDefaultBankIn (t.places), brisolde);
    TempPlaces::touch (installed.getChildFile ("orquesta.sfz"));
    EXPECT_EQ (fenwald::findDefaultBankIn (t.places), installed);
    // Passing true leaves installed banks out of the search.
    EXPECT_EQ (fenwald::findDefaultBankIn (t.places, true), brisolde);
    {
        const ScopedEnvironment hidden { { "BRISOLDE_SIN_DESCARGADOS", "1" } };
        EXPECT_EQ (fenwald::findDefaultBankIn (t.places), brisolde);
    }
}

TEST (BankFolders, OverrideReplacesTheMachinesPlacesUntilRemoved)
{
    TempPlaces t;
    // The current override is saved here and restored at the end, so later tests see the places
    // they had before.
    const auto saved = fenwald::getBankSearchPlacesOverride();
    fenwald::setBankSearchPlacesOverride (t.places);
    EXPECT_EQ (fenwald::BankSearchPlaces::current().workingFolder, t.places.workingFolder);
    fenwald::setBankSearchPlacesOverride (std::nullopt);
    // With no override, current() takes the machine's own working directory.
    EXPECT_EQ (fenwald::BankSearchPlaces::current().workingFolder, juce::File::getCurrentWorkingDirectory());
    fenwald::setBankSearchPlacesOverride (saved);
}
