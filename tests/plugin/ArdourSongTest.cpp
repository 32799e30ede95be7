// Debian's Ardour 7, headless, with the built bundles installed as a user
// installs them (in ~/.vst3 of a temporary home): Ardour's own scanner indexes
// both, and a song with the instrument on a MIDI track and the meter on a bus
// saves, closes and opens again with the user's project whole. A module that
// leaves its own names open to the host is run on the host's code wherever
// the host has a class of the same name (Ardour's libpbd has an UndoHistory):
// the scanner then dies releasing the instrument, and Ardour at the song's
// close and again while it opens.

#include "book/SesionLibro.h"
#include "core/MelvaneProcessor.h"
#include "tests/TestEnvironment.h"
#include "tests/book/SessionTestHost.h"
#include "tests/core/GenerationTestKit.h"
#include "tests/plugin/ProgramRun.h"
#include "tests/plugin/Vst3PresetChunk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using testing_support::ProgramRun;
using testing_support::runProgram;

namespace
{
    const juce::File ardourLibraries ("/usr/lib/ardour7");
    const juce::File ardourLua ("/usr/bin/ardour7-lua");

    // Ten times what a loaded machine needs: a scan takes under a second,
    // a song's run a few seconds.
    constexpr int scanSeconds = 60;
    constexpr int songSeconds = 180;

    struct Bundle
    {
        const char* module;      ///< the .so inside the bundle
        const char* name;        ///< the plug-in's name, as Ardour lists it
        const char* category;    ///< as Ardour's index writes it
    };

    const Bundle instrument { QUILLMERE_VST3_MODULE, "Quillmere", "Instrument" };
    const Bundle meter { QUILLMERE_MEDIDOR_VST3_MODULE, "Quillmere Medidor", "Fx|Analyzer" };

    /** The bundle folder: the module lives in <name>.vst3/Contents/<arch>/. */
    juce::File bundleOf (const Bundle& bundle)
    {
        return juce::File (bundle.module).getParentDirectory().getParentDirectory().getParentDirectory();
    }

    /** What a failed run shows: its status and the end of its output. */
    juce::String told (const ProgramRun& run)
    {
        return run.status + "\n" + run.output.getLastCharacters (6000);
    }

    /** Lists each route's plug-ins ("plug-in <route>: <plug-in>"), saves the song and closes it. */
    const char* const listSaveAndClose = R"lua(
for route in Session:get_routes ():iter () do
  local i = 0
  while not route:nth_plugin (i):isnil () do
    print ("plug-in " .. route:name () .. ": " .. route:nth_plugin (i):display_name ())
    i = i + 1
  end
end
assert (Session:save_state ("", false, false, false, false, false) == 0, "the song was not saved")
close_session ()
print ("closed")
)lua";

    /** A new song: the instrument on the MIDI track "Orquesta", the meter on the bus "Medida". */
    const char* const makeSong = R"lua(
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (create_session ([[%FOLDER%]], "cancion", 48000), "no new song")
local instrument = ARDOUR.LuaAPI.new_plugin_info ("Quillmere", ARDOUR.PluginType.VST3)
assert (not instrument:isnil (), "Ardour does not know the instrument")
local midi = ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1)
local stereo = ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2)
assert (Session:new_midi_track (midi, stereo, false, instrument, nil, nil, 1, "Orquesta",
                                ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):size () == 1)
local bus = Session:new_audio_route (2, 2, nil, 1, "Medida", ARDOUR.PresentationInfo.Flag.AudioBus,
                                     ARDOUR.PresentationInfo.max_order):front ()
local meter = ARDOUR.LuaAPI.new_plugin (Session, "Quillmere Medidor", ARDOUR.PluginType.VST3, "")
assert (not meter:isnil (), "Ardour does not know the meter")
assert (bus:add_processor_by_index (meter, 0, nil, true) == 0, "the meter was not added")
)lua";

    const char* const openSong = R"lua(
AudioEngine:set_backend ("None (Dummy)", "", "")
assert (load_session ([[%FOLDER%]], "cancion"), "the song did not open")
)lua";

    /** The user's project: a chapter of two scenes, analysed and composed,
        with the melody and the piece that composition gives. */
    std::unique_ptr<MelvaneProcessor> usersProject()
    {
        auto p = std::make_unique<MelvaneProcessor> (MultiSampler::StartupBank::none);
        auto& session = *p->getBookSession();
        session.setChapter (testing_support::twoSceneChapter(), "La tormenta");
        session.analyseChapter ({});
        std::string error;
        EXPECT_TRUE (session.analisis.ok);
        EXPECT_TRUE (session.generateChapterMusic (error)) << error;
        return p;
    }

    void expectSameProject (MelvaneProcessor& read, MelvaneProcessor& original)
    {
        // The piece: every note and controller event of every part, and its report.
        EXPECT_EQ (generation_kit::dump (read), generation_kit::dump (original));
        EXPECT_EQ (read.tempo, original.tempo);
        EXPECT_EQ (read.keyUsed, original.keyUsed);
        EXPECT_TRUE (read.currentForm == original.currentForm);
        // The melody.
        EXPECT_TRUE (read.baseMelody.notes == original.baseMelody.notes);
        EXPECT_EQ (read.baseMelody.ppq, original.baseMelody.ppq);
        EXPECT_EQ (read.baseMelody.root, original.baseMelody.root);
        // The chapter: its text, its scenes and the plan composed from them.
        const auto& chapter = *read.getBookSession();
        const auto& originalChapter = *original.getBookSession();
        EXPECT_EQ (chapter.nombre, originalChapter.nombre);
        EXPECT_EQ (chapter.texto, originalChapter.texto);
        ASSERT_EQ (chapter.analisis.escenas.size(), originalChapter.analisis.escenas.size());
        for (size_t i = 0; i < chapter.analisis.escenas.size(); ++i)
        {
            EXPECT_EQ (chapter.analisis.escenas[i].desde, originalChapter.analisis.escenas[i].desde);
            EXPECT_EQ (chapter.analisis.escenas[i].hasta, originalChapter.analisis.escenas[i].hasta);
            EXPECT_EQ (chapter.analisis.escenas[i].resumen, originalChapter.analisis.escenas[i].resumen);
        }
        EXPECT_EQ (chapter.hayPlan, originalChapter.hayPlan);
        EXPECT_TRUE (chapter.plan.form == originalChapter.plan.form);
    }

    /** The instrument's "chunk" element in a song's document. */
    juce::XmlElement* instrumentChunk (juce::XmlElement& song)
    {
        juce::XmlElement* found = nullptr;
        std::function<void (juce::XmlElement&)> search = [&] (juce::XmlElement& e) {
            if (e.hasTagName ("Processor") && e.getStringAttribute ("type") == "vst3" && e.getStringAttribute ("name") == instrument.name)
                if (auto* state = e.getChildByName ("vst3"))
                    found = state->getChildByName ("chunk");
            for (auto* child : e.getChildIterator())
                search (*child);
        };
        search (song);
        return found;
    }

    juce::MemoryBlock fromBase64 (const juce::String& text)
    {
        juce::MemoryOutputStream bytes;
        EXPECT_TRUE (juce::Base64::convertFromBase64 (bytes, text.trim()));
        return bytes.getMemoryBlock();
    }

    class Ardour : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE (ardourLua.existsAsFile() && ardourLibraries.getChildFile ("ardour-vst3-scanner").existsAsFile())
                << "Debian's Ardour 7 is not installed (tools/install-packages.sh installs it)";
            // A home of the test's own, and no display: Ardour runs headless.
            // The modules' framework opens ":0.0" when DISPLAY is unset, and
            // a test display there that closes mid-run would end Ardour; a
            // name that names no server leaves them without a display always.
            home = testing_support::freshFolder ("ardour-home");
            environment = std::make_unique<testing_support::ScopedEnvironment> (std::initializer_list<std::pair<const char*, std::optional<std::string>>> {
                { "HOME", home.getFullPathName().toStdString() },
                { "XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toStdString() },
                { "XDG_CACHE_HOME", home.getChildFile (".cache").getFullPathName().toStdString() },
                { "XDG_DATA_HOME", home.getChildFile (".local/share").getFullPathName().toStdString() },
                { "DISPLAY", "none" },
                { "WAYLAND_DISPLAY", std::nullopt },
                { "VST3_PATH", std::nullopt } });
            // Installed the way a user installs a plug-in: the bundle in ~/.vst3.
            const auto plugins = home.getChildFile (".vst3");
            ASSERT_TRUE (plugins.createDirectory());
            for (const auto* bundle : { &instrument, &meter })
                ASSERT_TRUE (bundleOf (*bundle).createSymbolicLink (installed (*bundle), true));
        }

        juce::File installed (const Bundle& bundle) const
        {
            return home.getChildFile (".vst3").getChildFile (bundleOf (bundle).getFileName());
        }

        /** Ardour's scanner run on the installed bundle, as Ardour runs it. */
        ProgramRun scan (const Bundle& bundle)
        {
            const testing_support::ScopedEnvironment libraries { { "LD_LIBRARY_PATH", ardourLibraries.getFullPathName().toStdString() } };
            return runProgram ({ ardourLibraries.getChildFile ("ardour-vst3-scanner").getFullPathName(), "-f", "-v",
                                 installed (bundle).getFullPathName() },
                               home.getNonexistentChildFile ("scan", ".log", false), scanSeconds);
        }

        /** The index entries Ardour's scanner left for its plug-in list. */
        juce::StringArray indexEntries() const
        {
            juce::StringArray entries;
            for (const auto& file : home.getChildFile (".cache/ardour7/vst").findChildFiles (juce::File::findFiles, false, "*.v3i"))
                entries.add (file.loadFileAsString());
            return entries;
        }

        ProgramRun runLua (const juce::String& script)
        {
            const auto file = home.getNonexistentChildFile ("song", ".lua", false);
            EXPECT_TRUE (file.replaceWithText (script.replace ("%FOLDER%", songFolder().getFullPathName())));
            return runProgram ({ ardourLua.getFullPathName(), file.getFullPathName() },
                               file.withFileExtension (".log"), songSeconds);
        }

        juce::File songFolder() const { return home.getChildFile ("cancion"); }
        juce::File songFile() const { return songFolder().getChildFile ("cancion.ardour"); }

        juce::File home;
        std::unique_ptr<testing_support::ScopedEnvironment> environment;
    };
}

TEST_F (Ardour, ItsScannerIndexesBothBundles)
{
    for (const auto* bundle : { &instrument, &meter })
    {
        SCOPED_TRACE (bundle->name);
        const auto run = scan (*bundle);
        EXPECT_TRUE (run.exitedCleanly()) << told (run);
        const auto entry = "name=\"" + juce::String (bundle->name) + "\" vendor=";
        int found = 0;
        for (const auto& indexed : indexEntries())
            if (indexed.contains (entry))
            {
                ++found;
                EXPECT_TRUE (indexed.contains ("category=\"" + juce::String (bundle->category) + "\"")) << indexed;
                EXPECT_TRUE (indexed.contains ("bundle=\"" + installed (*bundle).getFullPathName() + "\"")) << indexed;
            }
        EXPECT_EQ (found, 1) << indexEntries().joinIntoString ("\n");
    }
}

TEST_F (Ardour, ASongWithTheInstrumentAndTheMeterSavesClosesAndReopensWithTheUsersProject)
{
    // Ardour's plug-in list is its scanner's index.
    for (const auto* bundle : { &instrument, &meter })
    {
        const auto run = scan (*bundle);
        ASSERT_TRUE (run.exitedCleanly()) << bundle->name << ": " << told (run);
    }

    const auto made = runLua (juce::String (makeSong) + listSaveAndClose);
    ASSERT_TRUE (made.exitedCleanly()) << told (made);
    EXPECT_TRUE (made.output.contains ("plug-in Orquesta: Quillmere\n")) << made.output;
    EXPECT_TRUE (made.output.contains ("plug-in Medida: Quillmere Medidor\n")) << made.output;
    EXPECT_TRUE (made.output.contains ("closed")) << made.output;

    // The user's project given to the instrument in the song, as the
    // instrument's processor hands it over.
    const auto documents = testing_support::freshFolder ("documents");
    const generation_kit::DocumentsAt documentsAt { documents };
    const auto original = usersProject();
    ASSERT_FALSE (original->baseMelody.notes.empty());
    ASSERT_TRUE (std::any_of (original->parts.begin(), original->parts.end(), [] (const auto& part) { return ! part.empty(); }));
    ASSERT_EQ (original->getBookSession()->analisis.escenas.size(), 2u);
    juce::MemoryBlock given;
    original->getStateInformation (given);
    {
        auto song = juce::XmlDocument::parse (songFile());
        ASSERT_NE (song, nullptr) << songFile().getFullPathName();
        auto* chunk = instrumentChunk (*song);
        ASSERT_NE (chunk, nullptr) << "no instrument state in the song";
        const auto preset = vst3_preset::withComponentState (fromBase64 (chunk->getAllSubText()), given);
        ASSERT_FALSE (preset.isEmpty());
        chunk->deleteAllTextElements();
        chunk->addTextElement (juce::Base64::toBase64 (preset.getData(), preset.getSize()));
        ASSERT_TRUE (song->writeTo (songFile()));
    }

    // Opened, saved and closed again.
    const auto reopened = runLua (juce::String (openSong) + listSaveAndClose);
    ASSERT_TRUE (reopened.exitedCleanly()) << told (reopened);
    EXPECT_TRUE (reopened.output.contains ("plug-in Orquesta: Quillmere\n")) << reopened.output;
    EXPECT_TRUE (reopened.output.contains ("plug-in Medida: Quillmere Medidor\n")) << reopened.output;

    // The song's new save holds the instrument's own state (the plug-in
    // wrote it: JUCE's VST3 wrapper adds its block to what the processor
    // gives, and the state given had none), and that state is the project.
    const auto song = juce::XmlDocument::parse (songFile());
    ASSERT_NE (song, nullptr);
    auto* chunk = instrumentChunk (*song);
    ASSERT_NE (chunk, nullptr);
    const auto saved = vst3_preset::withoutJucePrivateData (vst3_preset::componentState (fromBase64 (chunk->getAllSubText())));
    ASSERT_TRUE (saved.has_value()) << "the song holds no state the instrument wrote";
    MelvaneProcessor reader (MultiSampler::StartupBank::none);
    reader.setStateInformation (saved->getData(), static_cast<int> (saved->getSize()));
    ASSERT_TRUE (reader.projectReadFailure.empty()) << reader.projectReadFailure;
    expectSameProject (reader, *original);

    // And the whole project is what the processor itself reads of the state
    // given (its own form rounds the analysis' measures to hundredths).
    MelvaneProcessor direct (MultiSampler::StartupBank::none);
    direct.setStateInformation (given.getData(), static_cast<int> (given.getSize()));
    EXPECT_EQ (reader.createProjectXml().toXmlString(), direct.createProjectXml().toXmlString());
}

TEST_F (Ardour, EachModuleShowsItsHostOnlyTheVst3EntryPoints)
{
    for (const auto* bundle : { &instrument, &meter })
    {
        SCOPED_TRACE (bundle->module);
        const auto run = runProgram ({ "/usr/bin/nm", "-D", "--defined-only", bundle->module },
                                     home.getChildFile ("nm.log"), scanSeconds);
        ASSERT_TRUE (run.exitedCleanly()) << told (run);
        juce::StringArray symbols;
        for (const auto& line : juce::StringArray::fromLines (run.output))
            if (line.isNotEmpty())
                symbols.add (line.fromLastOccurrenceOf (" ", false, false));
        symbols.sort (false);
        EXPECT_EQ (symbols.joinIntoString (" "), "GetPluginFactory ModuleEntry ModuleExit")
            << symbols.size() << " symbols";
    }
}
