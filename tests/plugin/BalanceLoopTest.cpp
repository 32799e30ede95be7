// The whole balance loop: the main plug-in writes the calibration MIDI, each
// of its tracks is rendered alone by FluidSynth (FluidR3 GM) and heard by its
// own meter at 120 bpm, every meter finds and measures its part, the main
// side computes the corrections from those meters and each meter applies its
// own.

#include "core/MelvaneProcessor.h"
#include "meter/MedidorProcessor.h"
#include "meterlink/PartCodes.h"
#include "meterlink/SlotWords.h"
#include "platform/MillisecondClock.h"
#include "platform/ShellFolders.h"
#include "tests/TestEnvironment.h"
#include "tests/meter/MeterBlockForTests.h"
#include "tests/meter/MeterTestSupport.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>

namespace
{
    constexpr double fs = 48000.0;
    const juce::File soundFont ("/usr/share/sounds/sf2/FluidR3_GM.sf2");

    /** Track k of the file alone, with the conductor track, as its own file. */
    bool writeSingleTrack (const juce::MidiFile& file, int track, const juce::File& out)
    {
        juce::MidiFile single;
        single.setTicksPerQuarterNote (file.getTimeFormat());
        single.addTrack (*file.getTrack (0));
        single.addTrack (*file.getTrack (track));
        out.deleteFile();
        juce::FileOutputStream stream (out);
        return stream.openedOk() && single.writeTo (stream, 1);
    }

    /** FluidSynth renders of the files, three at a time (no reverb or chorus). */
    void renderAll (const std::vector<std::pair<juce::File, juce::File>>& jobs)
    {
        for (size_t first = 0; first < jobs.size(); first += 3)
        {
            std::vector<std::unique_ptr<juce::ChildProcess>> running;
            for (size_t j = first; j < std::min (jobs.size(), first + 3); ++j)
            {
                auto process = std::make_unique<juce::ChildProcess>();
                process->start (juce::StringArray { "fluidsynth", "-ni", "-R", "0", "-C", "0", "-g", "0.6", "-r", "48000",
                                                    "-F", jobs[j].second.getFullPathName(), soundFont.getFullPathName(),
                                                    jobs[j].first.getFullPathName() });
                running.push_back (std::move (process));
            }
            for (auto& process : running)
                process->readAllProcessOutput();
        }
    }

    juce::AudioBuffer<float> readWav (const juce::File& wav)
    {
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::FileInputStream (wav), true));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> audio (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        return audio;
    }

    /** The audio through a meter in 512-sample blocks, transport playing from 0. */
    void play (MedidorProcessor& meter, const juce::AudioBuffer<float>& audio)
    {
        meter_test::FakePlayHead head;
        meter.setPlayHead (&head);
        meter.prepareToPlay (fs, 512);
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int at = 0; at < audio.getNumSamples(); at += 512)
        {
            const int n = std::min (512, audio.getNumSamples() - at);
            block.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, audio, std::min (ch, audio.getNumChannels() - 1), at, n);
            head.samplePosition = at;
            meter.processBlock (block, midi);
        }
        meter.setPlayHead (nullptr);
    }

    /** The calibration MIDI main writes, each track that has notes written
        alone into folder and rendered: parts gets the part of each such track
        in order, jobs its (MIDI, WAV) files. */
    void renderCalibrationTracks (MelvaneProcessor& main, const juce::File& folder, std::vector<int>& parts,
                                  std::vector<std::pair<juce::File, juce::File>>& jobs)
    {
        ASSERT_TRUE (main.writeCalibrationMidi());
        juce::MidiFile file;
        {
            juce::FileInputStream stream (main.lastCalibrationMidiPath);
            ASSERT_TRUE (stream.openedOk() && file.readFrom (stream));
        }
        for (int track = 1; track < file.getNumTracks(); ++track)
        {
            bool hasNotes = false;
            for (const auto* e : *file.getTrack (track))
                hasNotes = hasNotes || e->message.isNoteOn();
            if (! hasNotes)
                continue;
            const auto midi = folder.getChildFile ("track" + juce::String (track - 1) + ".mid");
            ASSERT_TRUE (writeSingleTrack (file, track, midi));
            parts.push_back (track - 1);
            jobs.emplace_back (midi, folder.getChildFile ("track" + juce::String (track - 1) + ".wav"));
        }
        renderAll (jobs);
    }
}

/** A clean meter block, one clock reading for the whole run (the meters stay
    live however long the renders take) and a documents folder of the test's
    own; each put back whatever the test's outcome. */
struct BalanceLoop : ::testing::Test
{
    void SetUp() override
    {
        if (! soundFont.existsAsFile())
            GTEST_SKIP() << "FluidR3_GM is not installed (tools/install-packages.sh installs it)";
        auto* block = getMedidorBlock();
        ASSERT_NE (block, nullptr);
        for (auto& slot : block->slots)
            storeWord (slot.inUse, 0);
        platform::setMillisecondCounterSource ([] { return 123456u; });
    }

    void TearDown() override
    {
        platform::setShellFolderOverride (platform::ShellFolder::documents, {});
        platform::setMillisecondCounterSource ({});
    }

    juce::File documentsFolder (const juce::String& name)
    {
        const auto folder = testing_support::freshFolder (name);
        platform::setShellFolderOverride (platform::ShellFolder::documents, folder);
        return folder;
    }
};

TEST_F (BalanceLoop, EveryMeterFindsItsPartAndAppliesItsCorrection)
{
    const auto folder = documentsFolder ("balance");
    MelvaneProcessor main (MultiSampler::StartupBank::none);
    ASSERT_TRUE (main.writeCalibrationMidi());

    juce::MidiFile file;
    {
        juce::FileInputStream stream (main.lastCalibrationMidiPath);
        ASSERT_TRUE (stream.openedOk() && file.readFrom (stream));
    }
    ASSERT_EQ (file.getNumTracks(), 37);

    std::vector<int> parts;
    std::vector<std::pair<juce::File, juce::File>> jobs;
    for (int track = 1; track < file.getNumTracks(); ++track)
    {
        const int part = track - 1;
        bool hasNotes = false;
        for (const auto* e : *file.getTrack (track))
            hasNotes = hasNotes || e->message.isNoteOn();
        if (! hasNotes)
        {
            EXPECT_EQ (part, 16);
            continue;
        }
        const auto midi = folder.getChildFile ("track" + juce::String (part) + ".mid");
        ASSERT_TRUE (writeSingleTrack (file, track, midi));
        parts.push_back (part);
        jobs.emplace_back (midi, folder.getChildFile ("track" + juce::String (part) + ".wav"));
    }
    renderAll (jobs);

    std::vector<std::unique_ptr<MedidorProcessor>> meters;
    std::vector<int> partOfMeter;
    for (size_t j = 0; j < jobs.size(); ++j)
    {
        const int part = parts[j];
        const auto audio = readWav (jobs[j].second);
        // The track ends after its own slot: (6 (k + 1) + 4) beats of 0.5 s.
        ASSERT_GE (audio.getNumSamples(), static_cast<int> ((6 * (part + 1) + 4) * 0.5 * fs)) << part;

        auto meter = std::make_unique<MedidorProcessor>();
        ASSERT_TRUE (meter->isConnected());
        play (*meter, audio);
        EXPECT_EQ (meter->getCalibrationState(), 4) << part;
        EXPECT_EQ (meter->getParteMedida(), part) << part;
        EXPECT_GT (meter->getMedido(), -70.0f) << part;
        meters.push_back (std::move (meter));
        partOfMeter.push_back (part);
    }
    ASSERT_EQ (meters.size(), 35u);

    // The main side reads the 35 meters, computes and sends.
    const auto readings = main.listMeasuredParts();
    EXPECT_EQ (readings.size(), 35u);
    main.bounce.ecualizar = false;
    EXPECT_EQ (main.computeBalanceCorrection(), 35);
    EXPECT_EQ (main.publishBalanceToMeters(), 35);

    // Each meter applies its own track's gain, ramped over 2400 samples.
    int ramped = 0;
    for (size_t m = 0; m < meters.size(); ++m)
    {
        const double gainDb = main.bounce.equilibrio[static_cast<size_t> (partOfMeter[m])];
        juce::AudioBuffer<float> ones (2, 4800);
        ones.clear();
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (ones.getWritePointer (ch), 1.0f, 4800);
        juce::MidiBuffer midi;
        meters[m]->processBlock (ones, midi);
        EXPECT_EQ (meters[m]->getGanancia(), static_cast<float> (gainDb)) << partOfMeter[m];
        const float target = std::pow (10.0f, static_cast<float> (gainDb) / 20.0f);
        EXPECT_EQ (ones.getSample (0, 2399), target) << partOfMeter[m];
        EXPECT_EQ (ones.getSample (1, 4799), target) << partOfMeter[m];
        if (gainDb != 0.0)
        {
            EXPECT_NE (ones.getSample (0, 2398), target) << partOfMeter[m];
            ++ramped;
        }
    }
    EXPECT_GT (ramped, 20);
}

namespace
{
    /** The audio through a meter in 512-sample blocks as a host plays it
        (transport from 0), returning what comes out. */
    juce::AudioBuffer<float> playThrough (MedidorProcessor& meter, const juce::AudioBuffer<float>& audio)
    {
        meter_test::FakePlayHead head;
        meter.setPlayHead (&head);
        meter.prepareToPlay (fs, 512);
        juce::AudioBuffer<float> out (2, audio.getNumSamples());
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int at = 0; at < audio.getNumSamples(); at += 512)
        {
            const int n = std::min (512, audio.getNumSamples() - at);
            block.setSize (2, n, false, false, true);
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom (ch, 0, audio, std::min (ch, audio.getNumChannels() - 1), at, n);
            head.samplePosition = at;
            meter.processBlock (block, midi);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, at, block, ch, 0, n);
        }
        meter.setPlayHead (nullptr);
        return out;
    }
}

TEST_F (BalanceLoop, WithTheEqualiserOnEveryTrackLandsOnItsTarget)
{
    const auto folder = documentsFolder ("balance-eq");
    MelvaneProcessor main (MultiSampler::StartupBank::none);
    ASSERT_TRUE (main.bounce.ecualizar); // the project's default
    std::vector<int> parts;
    std::vector<std::pair<juce::File, juce::File>> jobs;
    ASSERT_NO_FATAL_FAILURE (renderCalibrationTracks (main, folder, parts, jobs));

    // Each track through its own meter: found, measured.
    std::vector<juce::AudioBuffer<float>> tracks;
    std::vector<std::unique_ptr<MedidorProcessor>> meters;
    for (size_t j = 0; j < jobs.size(); ++j)
    {
        tracks.push_back (readWav (jobs[j].second));
        auto meter = std::make_unique<MedidorProcessor>();
        ASSERT_TRUE (meter->isConnected());
        play (*meter, tracks.back());
        ASSERT_EQ (meter->getParteMedida(), parts[j]);
        meters.push_back (std::move (meter));
    }

    // The main side corrects gain and colour; each meter takes its command.
    EXPECT_EQ (main.computeBalanceCorrection(), (int32_t) meters.size());
    EXPECT_EQ (main.publishBalanceToMeters(), (int32_t) meters.size());
    int coloured = 0;
    for (size_t j = 0; j < meters.size(); ++j)
        coloured += main.bounce.eq[(size_t) parts[j]].cuerpoDb != 0.0 || main.bounce.eq[(size_t) parts[j]].brilloDb != 0.0 ? 1 : 0;
    EXPECT_GT (coloured, 5) << "the equaliser has colour to correct in this file";

    // What each corrected meter lets through, heard by a fresh meter of its
    // own: every track at the same distance from its target level.
    std::vector<double> offsets;
    for (size_t j = 0; j < meters.size(); ++j)
    {
        const auto corrected = playThrough (*meters[j], tracks[j]);
        EXPECT_TRUE (meters[j]->getEqActiva());
        MedidorProcessor listener;
        play (listener, corrected);
        ASSERT_EQ (listener.getParteMedida(), parts[j]);
        offsets.push_back (listener.getMedido() - targetLevelOffset (parts[j]));
    }
    auto sorted = offsets;
    std::stable_sort (sorted.begin(), sorted.end());
    const double middle = sorted[sorted.size() / 2];
    double worst = 0.0;
    for (size_t j = 0; j < offsets.size(); ++j)
    {
        EXPECT_NEAR (offsets[j], middle, 0.5) << "part " << parts[j];
        worst = std::max (worst, std::abs (offsets[j] - middle));
    }
    std::cout << "worst distance from the target after correction, equaliser on: " << worst << " dB over "
              << offsets.size() << " tracks" << std::endl;
}

TEST_F (BalanceLoop, APinnedMeterOnAGroupBusFindsAndMeasuresItsPart)
{
    const auto folder = documentsFolder ("balance-bus");
    MelvaneProcessor main (MultiSampler::StartupBank::none);
    std::vector<int> parts;
    std::vector<std::pair<juce::File, juce::File>> jobs;
    ASSERT_NO_FATAL_FAILURE (renderCalibrationTracks (main, folder, parts, jobs));

    // Each part alone, through a meter left on automatic: the reference.
    std::map<int, juce::AudioBuffer<float>> audioOf;
    std::map<int, float> soloLevel;
    for (size_t j = 0; j < jobs.size(); ++j)
    {
        audioOf[parts[j]] = readWav (jobs[j].second);
        MedidorProcessor solo;
        play (solo, audioOf[parts[j]]);
        ASSERT_EQ (solo.getParteMedida(), parts[j]);
        soloLevel[parts[j]] = solo.getMedido();
    }

    struct Bus { const char* name; std::vector<int> parts; };
    std::vector<Bus> buses { { "percussion", {} }, { "orchestra without percussion", {} }, { "full mix", {} } };
    for (const int part : parts)
    {
        (part >= 24 ? buses[0] : buses[1]).parts.push_back (part);
        buses[2].parts.push_back (part);
    }

    for (const auto& bus : buses)
    {
        int length = 0;
        for (const int part : bus.parts)
            length = std::max (length, audioOf[part].getNumSamples());
        juce::AudioBuffer<float> mix (2, length);
        mix.clear();
        for (const int part : bus.parts)
            for (int ch = 0; ch < 2; ++ch)
                mix.addFrom (ch, 0, audioOf[part], std::min (ch, audioOf[part].getNumChannels() - 1), 0, audioOf[part].getNumSamples());

        int found = 0;
        for (const int part : bus.parts)
        {
            MedidorProcessor meter;
            meter.setParteFija (part);
            play (meter, mix);
            const bool ok = meter.getCalibrationState() == 4 && meter.getParteMedida() == part;
            EXPECT_TRUE (ok) << bus.name << ": part " << part << " state " << meter.getCalibrationState();
            if (ok)
            {
                ++found;
                // The other parts are silent in its slot: the same level as alone.
                EXPECT_NEAR (meter.getMedido(), soloLevel[part], 0.5) << bus.name << ": part " << part;
            }
        }
        std::cout << bus.name << " bus: " << found << " of " << bus.parts.size() << " pinned parts found" << std::endl;
    }
}
