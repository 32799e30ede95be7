// What the window's saving actions do with what is already at the file's
// name, as the user meets it: "Guardar proyecto…", "Stems MIDI…", the DAW
// guide ("Guardar como texto") and the key map. A FIFO, a device node or a
// socket there, directly or through a link, is refused at once and left as it
// was; so are a loop of links and a link another user planted in a shared
// sticky folder. Every refusal names the path and gives the reason (the
// system's own where it has one), the same way in every action; a plain file
// and a link to one are saved as before.

#include "editor/OrchestrateView.h"
#include "tests/editor/BounceViewKit.h"
#include "tests/platform/PlantedLinks.h"
#include "tests/platform/NodesNotFiles.h"

#include "export/MidiExportFiles.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

using editor_kit::click;
using testing_support::NodeKind;

namespace
{
    /** Ten times what a busy machine needs to save a project. */
    constexpr std::chrono::seconds hangBound { 60 };

    struct SaveAction
    {
        const char* name;
        const char* fileName;        ///< in the output folder (the guide's is fixed)
        const char* refusedStart;    ///< the status before "<path>: <reason>"
        const char* savedStart;      ///< the status of a save, before the path where it shows one
        bool savedShowsPath;
    };

    const SaveAction actions[] = {
        { "Guardar proyecto", "obra.melvaneproj", "No se ha podido guardar el proyecto en ", "Proyecto guardado", false },
        { "Stems MIDI", "stems.mid", "No se ha podido escribir el archivo ", "Stems MIDI: ", true },
        { "the DAW guide", "bounce.txt", "No se ha podido escribir la guía en ", "Guía escrita en ", true },
        { "the key map", "teclas.txt", "No se ha podido guardar el mapa: ", "Mapa guardado en ", true },
    };

    /** What is at the action's file name before it saves. */
    struct Found
    {
        const char* name;
        std::optional<NodeKind> node; ///< a node made there (or where the link leads)
        bool throughLink = false;
        const char* reason = nullptr; ///< the reason told; null: it saves
        int systemError = 0;          ///< the reason is the system's strerror
    };

    const Found founds[] = {
        { "a FIFO", NodeKind::fifo, false, "es una tubería con nombre (FIFO), no un archivo: se ha dejado como estaba" },
        { "a link to a FIFO", NodeKind::fifo, true, "es una tubería con nombre (FIFO), no un archivo: se ha dejado como estaba" },
        { "a character device", NodeKind::characterDevice, false, "es un dispositivo, no un archivo: se ha dejado como estaba" },
        { "a link to a character device", NodeKind::characterDevice, true, "es un dispositivo, no un archivo: se ha dejado como estaba" },
        { "a block device", NodeKind::blockDevice, false, "es un dispositivo, no un archivo: se ha dejado como estaba" },
        { "a link to a block device", NodeKind::blockDevice, true, "es un dispositivo, no un archivo: se ha dejado como estaba" },
        { "a socket", NodeKind::socket, false, "es un socket, no un archivo: se ha dejado como estaba" },
        { "a link to a socket", NodeKind::socket, true, "es un socket, no un archivo: se ha dejado como estaba" },
        { "a loop of links", std::nullopt, false, nullptr, ELOOP },
        { "a link another user planted in the shared folder", std::nullopt, true, nullptr, EACCES },
        { "a plain file", std::nullopt, false },
        { "a link to a plain file", std::nullopt, true },
    };

    /** The export tab of a whole window on a generated piece, the listen tab beside it. */
    struct SaveTargets : bounce_kit::ExportTab
    {
        MelvaneEditor::OrchestrateView& listen() { return editor->getOrchestrateView(); }

        /** Runs the action on the file chosen (the guide on its own file); the status it shows. */
        juce::String save (const SaveAction& action, const juce::File& chosen)
        {
            const juce::String name (action.name);
            if (name == "Guardar proyecto")
                listen().saveProject (chosen);
            else if (name == "Stems MIDI")
                listen().exportStems (chosen);
            else if (name == "the key map")
                view->saveKeyMap (chosen);
            else
                click (view->writeGuideButton);
            return name == "Guardar proyecto" || name == "Stems MIDI" ? listen().statusLabel.getText() : status();
        }
    };

    /** Names under a folder as they stand (links not followed). */
    std::vector<std::string> namesIn (const juce::File& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : testing_support::treeSnapshot (folder))
            names.push_back (entry.first);
        return names;
    }
}

TEST_F (SaveTargets, EverySaveRefusesWhatIsNotAFileWithItsReasonAndSavesFilesAsBefore)
{
    const auto output = getOutputFolder();
    ASSERT_EQ (MelvaneProcessor::dawGuideFile(), output.getChildFile ("bounce.txt"));
    // Shared as /tmp is, so that a link another user plants there is one the system would not follow.
    if (! testing_support::makeSharedFolder (output, ::geteuid()))
        GTEST_SKIP() << "cannot share the output folder here";

    for (const auto& action : actions)
    {
        for (const auto& found : founds)
        {
            SCOPED_TRACE (juce::String (action.name) + " over " + found.name);
            const auto chosen = output.getChildFile (action.fileName);
            ASSERT_EQ (::unlink (chosen.getFullPathName().toRawUTF8()) == 0 || errno == ENOENT, true) << std::strerror (errno);
            const auto elsewhere = testing_support::freshFolder ("en otra parte");

            // Where the bytes would go: the name itself, or the file a link there leads to.
            const auto reached = found.throughLink ? elsewhere.getChildFile ("destino") : chosen;
            if (found.node)
            {
                if (const auto why = testing_support::makeNode (reached, *found.node); ! why.empty())
                    GTEST_SKIP() << "cannot make " << why << " here (mknod needs root)";
            }
            else if (found.systemError == 0 || found.systemError == EACCES)
            {
                ASSERT_TRUE (reached.replaceWithText ("lo que había"));
            }
            if (found.systemError == ELOOP)
            {
                ASSERT_EQ (::symlink ("bucle", chosen.getFullPathName().toRawUTF8()), 0);
                ASSERT_EQ (::symlink (action.fileName, output.getChildFile ("bucle").getFullPathName().toRawUTF8()), 0);
            }
            else if (found.throughLink)
            {
                ASSERT_TRUE (testing_support::plantLink (chosen, reached.getFullPathName(),
                                                         found.systemError == EACCES ? testing_support::otherUser : ::geteuid()));
            }

            const auto reachedBefore = testing_support::nodeIdentity (reached);
            const auto reachedBytes = found.node ? std::string() : testing_support::systemRead (reached); // a FIFO's open would wait
            const auto outputNames = namesIn (output);
            const auto elsewhereNames = namesIn (elsewhere);

            testing_support::FifoWatch watch (reached, hangBound);
            const auto shown = save (action, chosen);
            watch.done();
            EXPECT_FALSE (watch.stuck()) << "the save waited on the node";

            const bool refused = found.reason != nullptr || found.systemError != 0;
            if (refused)
            {
                const auto reason = found.reason != nullptr ? juce::String::fromUTF8 (found.reason)
                                                            : juce::String::fromUTF8 (std::strerror (found.systemError));
                EXPECT_EQ (shown, juce::String::fromUTF8 (action.refusedStart) + chosen.getFullPathName() + ": " + reason);
                EXPECT_EQ (testing_support::nodeIdentity (reached), reachedBefore);
                if (! found.node)
                    EXPECT_EQ (testing_support::systemRead (reached), reachedBytes);
                EXPECT_EQ (namesIn (output), outputNames);
                EXPECT_EQ (namesIn (elsewhere), elsewhereNames);
            }
            else
            {
                EXPECT_EQ (shown, juce::String::fromUTF8 (action.savedStart) + (action.savedShowsPath ? chosen.getFullPathName() : juce::String()));
                EXPECT_EQ (found.throughLink, chosen.isSymbolicLink());
                const auto written = testing_support::systemRead (reached);
                EXPECT_NE (written, "lo que había");
                EXPECT_GT (written.size(), 100u);
            }
            ::unlink (output.getChildFile ("bucle").getFullPathName().toRawUTF8());
        }
    }
}
