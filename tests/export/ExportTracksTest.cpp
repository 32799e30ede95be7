// Export tracks: channels, articulations, keyswitch notes, the long/short
// split, layer tracks and the keyswitch warnings.

#include "export/ExportTracks.h"
#include "language/Translation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <numeric>
#include <tuple>

namespace
{
    // The defaults make a note with code 1 (normal) and velocity 100 in part 11, the part most
    // cases below use.
    ScoreNote note (int32_t pitch, int32_t start, int32_t length, int32_t articulation = 1, int32_t velocity = 100,
                    int32_t part = 11)
    {
        ScoreNote n;
        n.pitch = pitch;
        n.start = start;
        n.length = length;
        n.velocity = velocity;
        n.part = part;
        n.articulation = static_cast<uint8_t> (articulation);
        return n;
    }

    /** pitch, start, length, velocity of each note */
    using NoteRow = std::tuple<int32_t, int32_t, int32_t, int32_t>;

    // Keeps only pitch, start, length and velocity, so expected rows ignore part and articulation,
    // which are checked on their own.
    std::vector<NoteRow> rows (const std::vector<ScoreNote>& notes)
    {
        std::vector<NoteRow> out;
        for (const auto& n : notes)
            out.emplace_back (n.pitch, n.start, n.length, n.velocity);
        return out;
    }

    std::vector<std::vector<ScoreNote>> partsWith (std::initializer_list<int32_t> present)
    {
        // One note per listed part, its part field matching its list; all other parts stay empty.
        std::vector<std::vector<ScoreNote>> parts (numParts);
        for (int32_t p : present)
            parts[static_cast<size_t> (p)].push_back (note (60, 0, 480, 1, 100, p));
        return parts;
    }

    // Keyswitch notes of the fixture's library: Legato, Long, Pizzicato,
    // Staccato, Con Sordino.
    constexpr int32_t ksLegato = 24, ksLong = 25, ksPizzicato = 26, ksStaccato = 27;

    std::vector<TechniqueKey> library (int32_t legato = ksLegato)
    {
        // Gives each default technique its keyswitch note in list order. Passing -1 for Legato
        // leaves that technique without a keyswitch.
        auto list = defaultTechniqueList();
        const int32_t notes[] = { legato, ksLong, ksPizzicato, ksStaccato, 28 };
        for (size_t i = 0; i < list.size(); ++i)
            list[i].note = notes[i];
        return list;
    }

    BounceModel keyswitchModel()
    {
        // 120 bpm and the same keyswitch library on every part, so each part has a technique table
        // unless a case removes it.
        BounceModel model;
        model.tempo = 120;
        model.bounceTechs.assign (numParts, library());
        return model;
    }

    std::vector<ExportTrack> tracksOfPart (int32_t part, const std::vector<ScoreNote>& notes, const BounceModel& model,
                                           const std::vector<ControllerEvent>& lanes = {})
    {
        // Only the given part gets notes and lanes. Names come from partDisplayName for every
        // part, so track names read as the interface shows them.
        std::vector<std::vector<ScoreNote>> parts (numParts);
        parts[static_cast<size_t> (part)] = notes;
        std::vector<std::vector<ControllerEvent>> partLanes (numParts);
        partLanes[static_cast<size_t> (part)] = lanes;
        juce::StringArray names;
        for (int32_t p = 0; p < numParts; ++p)
            names.add (partDisplayName (p));
        return buildExportTrackList (parts, names, partLanes, model);
    }
}

TEST (ExportTracks, ChannelAssignment)
{
    std::vector<int32_t> all (numParts);
    std::iota (all.begin(), all.end(), 0);

    struct Case
    {
        const char* what;
        std::vector<std::vector<ScoreNote>> parts;
        std::vector<int32_t> channels;
    };
    // The result has one channel per part, up to the highest part with a note, and at least one
    // entry. A note in part 16 gives 17 entries, no notes give one, and part numbers outside the
    // parts add nothing.
    const Case cases[] = {
        { "full orchestra: every drum on channel index 9, the timpani and each family's first part on a channel of its own",
          [&] { std::vector<std::vector<ScoreNote>> p (numParts); for (int32_t i : all) p[(size_t) i] = { note (60, 0, 1, 1, 100, i) }; return p; }(),
          { 1, 6, 7, 8, 2, 10, 11, 12, 3, 4, 5, 0, 13, 14, 15, 0, 0, 1, 1, 1, 1, 5, 5, 5,
            9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9 } },
        { "no percussion: channel index 9 stays free, the next melodic part takes 10",
          partsWith ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }),
          { 0, 5, 6, 7, 1, 8, 10, 11, 2, 3, 4 } },
        { "24 pitched parts, no percussion: 15 channels, never 9, the rest share their family's",
          partsWith ({ 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23 }),
          { 1, 6, 7, 8, 2, 10, 11, 12, 3, 4, 5, 0, 13, 14, 15, 0, 0, 1, 1, 1, 1, 5, 5, 5 } },
        { "30 parts use all 16 channels, the rest share their family's, the drums channel index 9",
          [] { auto p = partsWith ({}); for (int32_t i = 0; i < 30; ++i) p[(size_t) i] = { note (60, 0, 1, 1, 100, i) }; return p; }(),
          { 1, 6, 7, 8, 2, 10, 11, 12, 3, 4, 5, 0, 13, 14, 15, 0, 0, 1, 1, 1, 1, 5, 5, 5, 9, 9, 9, 9, 9, 9 } },
        { "percussion without timpani: every drum on channel index 9",
          partsWith ({ 11, 24, 30 }),
          { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 9 } },
        { "drums without the bass drum, with the timpani: the timpani pitched, the drums on channel index 9",
          partsWith ({ 8, 25, 28, 35 }),
          { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 9, 0, 0, 0, 0, 0, 0, 9 } },
        { "the guide melody alone", partsWith ({ 16 }), std::vector<int32_t> (17, 0) },
        { "no notes: one entry", partsWith ({}), { 0 } },
        { "the part field counts, not the list a note is in",
          { { note (60, 0, 1, 1, 100, 5) } }, { 0, 0, 0, 0, 0, 0 } },
        { "stray part numbers are not counted",
          { { note (60, 0, 1, 1, 100, -3), note (60, 0, 1, 1, 100, 9999) } }, { 0 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // In the second case only parts 0 to 10 exist: part 6 takes channel 10 and part 7 takes
        // 11, skipping index 9 even though no drum needs it.
        EXPECT_EQ (assignChannels (c.parts), c.channels);
    }
}

TEST (ExportTracks, EveryDrumSharesChannel10AndNoPitchedPartIsThere)
{
    // Sets of parts drawn from a fixed generator: a quarter, a half, three
    // quarters or all of the 36 parts.
    std::mt19937 random (46u);
    for (int round = 0; round < 2000; ++round)
    {
        // Each round keeps each part with probability quarters / 4, so rounds with remainder 3
        // keep all 36 parts. The fixed seed makes every run draw the same sets.
        const uint32_t quarters = 1u + static_cast<uint32_t> (round % 4);
        std::vector<int32_t> present;
        for (int32_t p = 0; p < numParts; ++p)
            if (random() % 4u < quarters)
                present.push_back (p);
        auto parts = partsWith ({});
        for (int32_t p : present)
            parts[(size_t) p].push_back (note (60, 0, 1, 1, 100, p));
        const auto channels = assignChannels (parts);

        std::map<int32_t, int32_t> pitchedOnChannel;
        int32_t pitched = 0;
        for (int32_t p : present)
        {
            SCOPED_TRACE (testing::Message() << "round " << round << ", part " << p);
            ASSERT_LT ((size_t) p, channels.size());
            const int32_t channel = channels[(size_t) p];
            // Parts from firstPercussionPart on are drums and must sit on index 9. Every other
            // part must land on 0..15, but never on 9.
            if (p >= firstPercussionPart)
                EXPECT_EQ (channel, 9);
            else
            {
                EXPECT_NE (channel, 9);
                EXPECT_GE (channel, 0);
                EXPECT_LT (channel, 16);
                ++pitchedOnChannel[channel];
                ++pitched;
            }
        }
        // Fifteen channels are left to the pitched parts: up to fifteen each
        // has one of its own, and the timpani always has.
        for (const auto& [channel, count] : pitchedOnChannel)
            if (pitched <= 15)
                EXPECT_EQ (count, 1) << "round " << round << ", channel " << channel;
        // The timpani, part 8, must have its channel alone whenever it is present, even when more
        // than fifteen pitched parts force others to share.
        if (std::find (present.begin(), present.end(), 8) != present.end())
            EXPECT_EQ (pitchedOnChannel[channels[8]], 1) << "round " << round << ": the timpani shares its channel";
    }
}

TEST (ExportTracks, SilentDrumTracksOfTheFullOrchestraAreOnTheDrumChannel)
{
    BounceModel model;
    model.fullOrchestra = true;
    // With fullOrchestra, the list holds a track for every part although only part 11 has notes.
    const auto tracks = tracksOfPart (11, { note (60, 0, 480) }, model);
    ASSERT_EQ (tracks.size(), (size_t) numParts);
    for (const auto& t : tracks)
        EXPECT_EQ (t.channel == 9, t.part >= firstPercussionPart) << t.name << " on " << t.channel;

    // Asked for one channel, the tracks all take the first.
    model.bounceOneChannel = true;
    // bounceOneChannel overrides the drum channel too, so even part 30's track takes channel 0.
    for (const auto& t : tracksOfPart (30, { note (49, 0, 480, 1, 100, 30) }, model))
        EXPECT_EQ (t.channel, 0) << t.name;
}

TEST (ExportTracks, ArticulationResolution)
{
    struct Case
    {
        const char* what;
        int32_t length;
        int32_t articulation;
        int32_t allowedMask;
        int32_t expected;
    };
    // 120 bpm at 480 ppq: 480 ticks are half a second.
    const Case cases[] = {
        { "auto 0.05 s: staccato", 48, 0, 0, 2 },
        { "auto 0.15 s: marcato", 144, 0, 0, 7 },
        { "auto 0.5 s: normal", 480, 0, 0, 1 },
        { "auto 1 s: legato", 960, 0, 0, 3 },
        { "auto 0.7 s is no longer normal", 672, 0, 0, 3 },
        { "a set code stays", 48, 5, 0, 5 },
        { "only legato allowed: staccato crosses to legato", 48, 2, 1 << 3, 3 },
        { "legato and marcato allowed: staccato stays short", 48, 2, (1 << 3) | (1 << 7), 7 },
        { "normal with staccato and legato allowed: legato, the same class", 480, 1, (1 << 2) | (1 << 3), 3 },
        { "tie between legato and vibrato for tremolo: the lower code", 480, 4, (1 << 3) | (1 << 5), 3 },
        { "all allowed (255): unchanged", 480, 6, 255, 6 },
        { "a mask without bits 1..7 changes nothing", 48, 0, 1, 2 },
    };

    BounceModel model;
    model.tempo = 120;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each note starts at tick 960 at a constant 120 bpm, so only its length, code and mask
        // matter. Code 0 picks by duration: 48 ticks is 0.05 s and 672 ticks is 0.7 s. A nonzero
        // code stays unless the mask lacks its bit, where bit n allows code n. A barred staccato
        // crosses to legato only when no short code is allowed, and a tie goes to the lower code.
        EXPECT_EQ (resolveExportArticulation (note (60, 960, c.length, c.articulation), c.allowedMask, model), c.expected);
    }

    // The tempo map decides: at 60 bpm from tick 960 on, 144 ticks last 0.3 s.
    model.tempoChanges = { { 0, 120 }, { 960, 60 } };
    // Tick 480 lies before the change, so 144 ticks are 0.15 s and give marcato. From tick 960 on,
    // the same length is 0.3 s, which counts as normal.
    EXPECT_EQ (resolveExportArticulation (note (60, 480, 144, 0), 0, model), 7);
    EXPECT_EQ (resolveExportArticulation (note (60, 960, 144, 0), 0, model), 1);
}

TEST (ExportTracks, KeyswitchNotes)
{
    struct Case
    {
        const char* what;
        int32_t part;
        std::vector<ScoreNote> notes;
        std::function<void (BounceModel&)> change;
        std::vector<NoteRow> expected;
    };
    const auto none = [] (BounceModel&) {};
    // A keyswitch starts bounceLead ticks before its note. In the cases that leave bounceDur
    // alone, it ends one tick into the note: a lead of 10 puts it at 950 with length 11 for a note
    // at 960. A lead of 0 is taken as 1, giving 959 and 2. A keyswitch that would start before
    // tick 0 moves to 0 and still ends at note start + 1.
    const Case cases[] = {
        { "two notes of one technique: one keyswitch, 10 ticks early and one tick into the note",
          11, { note (60, 960, 480), note (62, 1440, 480) }, none,
          { { ksLong, 950, 11, 100 }, { 60, 960, 480, 100 }, { 62, 1440, 480, 100 } } },
        { "a change of technique switches again; notes come in start order",
          11, { note (64, 1440, 48, 2), note (60, 960, 480, 1), note (62, 1920, 960, 3) }, none,
          { { ksLong, 950, 11, 100 }, { 60, 960, 480, 100 }, { ksStaccato, 1430, 11, 100 }, { 64, 1440, 48, 100 },
            { ksLegato, 1910, 11, 100 }, { 62, 1920, 960, 100 } } },
        { "portamento plays legato, marcato staccato",
          11, { note (60, 0, 960, 6), note (62, 960, 96, 7) }, none,
          { { ksLegato, 0, 1, 100 }, { 60, 0, 960, 100 }, { ksStaccato, 950, 11, 100 }, { 62, 960, 96, 100 } } },
        { "a note at tick 5 gets its keyswitch at 0 lasting 6 ticks",
          11, { note (60, 5, 480) }, none, { { ksLong, 0, 6, 100 }, { 60, 5, 480, 100 } } },
        { "keyswitch length and lead from the settings",
          11, { note (60, 960, 480) }, [] (BounceModel& m) { m.bounceLead = 30; m.bounceDur = 5; },
          { { ksLong, 930, 5, 100 }, { 60, 960, 480, 100 } } },
        { "a lead of 0 counts as 1",
          11, { note (60, 960, 480) }, [] (BounceModel& m) { m.bounceLead = 0; },
          { { ksLong, 959, 2, 100 }, { 60, 960, 480, 100 } } },
        { "a technique without a keyswitch writes none and forgets the current one",
          11, { note (60, 0, 960, 3), note (62, 960, 480, 1), note (64, 1440, 960, 3), note (65, 2400, 480, 1) },
          [] (BounceModel& m) { m.bounceTechs[11] = library (-1); },
          { { 60, 0, 960, 100 }, { ksLong, 950, 11, 100 }, { 62, 960, 480, 100 }, { 64, 1440, 960, 100 },
            { ksLong, 2390, 11, 100 }, { 65, 2400, 480, 100 } } },
        { "a part without a technique table gets no keyswitches",
          11, { note (60, 960, 480) }, [] (BounceModel& m) { m.bounceTechs.resize (11); }, { { 60, 960, 480, 100 } } },
        { "a span forces pizzicato from bar 1 on",
          11, { note (60, 0, 480), note (62, 1920, 480), note (64, 3840, 480) },
          [] (BounceModel& m) { m.barStarts = { 0, 1920, 3840 }; m.bounceSpans.assign (numParts, {}); m.bounceSpans[11] = { { 1, 3 } }; },
          { { ksLong, 0, 1, 100 }, { 60, 0, 480, 100 }, { ksPizzicato, 1910, 11, 100 }, { 62, 1920, 480, 100 },
            { 64, 3840, 480, 100 } } },
        { "a span of technique 0 gives the note's own technique back",
          11, { note (60, 0, 480), note (62, 3840, 960, 3) },
          [] (BounceModel& m) { m.barStarts = { 0, 1920, 3840 }; m.bounceSpans.assign (numParts, {}); m.bounceSpans[11] = { { 0, 3 }, { 2, 0 } }; },
          { { ksPizzicato, 0, 1, 100 }, { 60, 0, 480, 100 }, { ksLegato, 3830, 11, 100 }, { 62, 3840, 960, 100 } } },
        { "without bar starts every note lies in bar 0",
          11, { note (60, 0, 480), note (62, 3840, 480) },
          [] (BounceModel& m) { m.bounceSpans.assign (numParts, {}); m.bounceSpans[11] = { { 1, 3 } }; },
          { { ksLong, 0, 1, 100 }, { 60, 0, 480, 100 }, { 62, 3840, 480, 100 } } },
        { "percussion notes get no keyswitches",
          24, { note (36, 960, 120, 2, 100, 24), note (38, 1440, 120, 3, 100, 24) }, none,
          { { 36, 960, 120, 100 }, { 38, 1440, 120, 100 } } },
    };

    // Portamento uses the Legato keyswitch and marcato uses Staccato. A technique with note -1
    // writes nothing and clears the current keyswitch, so the next Long note switches again. A
    // span forces its technique from a bar found through barStarts, and technique 0 hands each
    // note its own back.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from the same model and changes only what it names.
        auto model = keyswitchModel();
        c.change (model);
        const auto tracks = tracksOfPart (c.part, c.notes, model);
        ASSERT_EQ (tracks.size(), 1u);
        EXPECT_EQ (rows (tracks[0].notes), c.expected);
        // Keyswitch notes carry the track's part as well as the written notes.
        for (const auto& n : tracks[0].notes)
            EXPECT_EQ (n.part, c.part);
    }
}

TEST (ExportTracks, SplitPercussionAndNaming)
{
    auto model = keyswitchModel();
    model.bounceSplit = true;

    // A string part of long notes only still gets its empty short track.
    auto tracks = tracksOfPart (11, { note (60, 0, 960, 3), note (62, 960, 960, 1) }, model);
    ASSERT_EQ (tracks.size(), 2u);
    EXPECT_EQ (tracks[0].name, "Violines I (largo)");
    EXPECT_FALSE (tracks[0].isShort);
    // Legato and normal use different keyswitches, so the long track holds two keyswitches and two
    // notes.
    EXPECT_EQ (tracks[0].notes.size(), 4u);
    EXPECT_EQ (tracks[1].name, "Violines I (corto)");
    EXPECT_TRUE (tracks[1].isShort);
    EXPECT_TRUE (tracks[1].notes.empty());

    // Short notes go to the short track, with their own keyswitch.
    tracks = tracksOfPart (11, { note (60, 0, 960, 3), note (62, 960, 48, 2) }, model);
    ASSERT_EQ (tracks.size(), 2u);
    // Only the staccato note and its own keyswitch go to the short track, 10 ticks ahead as on a
    // long track.
    EXPECT_EQ (rows (tracks[1].notes), (std::vector<NoteRow> { { ksStaccato, 950, 11, 100 }, { 62, 960, 48, 100 } }));

    // Percussion: one track without suffix, even with the split.
    tracks = tracksOfPart (24, { note (36, 0, 120, 2, 100, 24) }, model);
    ASSERT_EQ (tracks.size(), 1u);
    // Percussion tracks take the "Percusión: " prefix and no long/short suffix.
    EXPECT_EQ (tracks[0].name, juce::String::fromUTF8 ("Percusión: Bass Drum"));
    EXPECT_FALSE (tracks[0].isShort);

    // Full orchestra: every part gets its tracks; the layer only orchestral parts.
    model.fullOrchestra = true;
    model.bounceCapa = true;
    tracks = tracksOfPart (11, {}, model);
    // Each of the 24 pitched parts gets long, short and layer tracks, and each of the 12 drums
    // gets one track, in part order; index 2 is the first part's layer.
    EXPECT_EQ (tracks.size(), 24u * 3u + 12u);
    EXPECT_EQ (tracks[2].name, "Flautas 1+2 (capa)");
    // A layer track is also marked short.
    EXPECT_TRUE (tracks[2].isLayer && tracks[2].isShort);
    EXPECT_EQ (tracks.back().name, juce::String::fromUTF8 ("Percusión: Tam Tam"));

    // Names beyond the list, and one channel for all.
    model.bounceOneChannel = true;
    model.fullOrchestra = false;
    model.bounceCapa = false;
    model.bounceSplit = false;
    std::vector<std::vector<ScoreNote>> parts { { note (60, 0, 480, 1, 100, 0) }, { note (60, 0, 480, 1, 100, 1) } };
    // Only one name is given, so part 1 falls back to "Pista 1". With bounceOneChannel, both
    // tracks take channel 0.
    tracks = buildExportTrackList (parts, { "Flautas" }, {}, model);
    ASSERT_EQ (tracks.size(), 2u);
    EXPECT_EQ (tracks[1].name, "Pista 1");
    EXPECT_EQ (tracks[1].channel, 0);

    setLanguage (1);
    model.bounceSplit = true;
    tracks = buildExportTrackList (parts, { "Flutes" }, {}, model);
    // Spanish is restored before the checks, so a failing ASSERT cannot leave English on for later
    // tests.
    setLanguage (0);
    ASSERT_EQ (tracks.size(), 4u);
    EXPECT_EQ (tracks[0].name, "Flutes (long)");
    EXPECT_EQ (tracks[1].name, "Flutes (short)");
    EXPECT_EQ (tracks[2].name, "Track 1 (long)");
}

TEST (ExportTracks, ControllersFollowTheOptionalVolume)
{
    auto model = keyswitchModel();
    model.bounceSplit = true;
    model.bounceCapa = true;
    // cc7Volumes is indexed by balance code: the part for the long track, 36 + part for the short,
    // 72 + part for the layer. -1 means no volume event.
    model.cc7Volumes.assign (numBalanceTrackCodes, -1);
    model.cc7Volumes[11] = 100;       // long track of part 11
    model.cc7Volumes[36 + 11] = 140;  // its short track: held at 127
    model.cc7Volumes[72 + 11] = 0;    // its layer track

    const std::vector<ControllerEvent> lanes { { 0, 1, 64, 11 }, { 480, 11, 90, 11 } };
    const auto tracks = tracksOfPart (11, { note (60, 0, 960, 3) }, model, lanes);
    ASSERT_EQ (tracks.size(), 3u);

    // Each track gets a CC7 at tick 0 ahead of the part's own lanes. 140 is held at 127, while 0
    // stays 0.
    const std::vector<ControllerEvent> longLane { { 0, 7, 100, 0 }, lanes[0], lanes[1] };
    const std::vector<ControllerEvent> shortLane { { 0, 7, 127, 0 }, lanes[0], lanes[1] };
    const std::vector<ControllerEvent> layerLane { { 0, 7, 0, 0 }, lanes[0], lanes[1] };
    EXPECT_EQ (tracks[0].controllers, longLane);
    EXPECT_EQ (tracks[1].controllers, shortLane);
    EXPECT_EQ (tracks[2].controllers, layerLane);

    // Without the split the short notes share the single track's code.
    model.bounceSplit = false;
    model.bounceCapa = false;
    model.cc7Volumes[11] = -1;
    // The short note's track then uses code 11, now -1, so no CC7 is added and the lanes pass
    // through unchanged.
    EXPECT_EQ (tracksOfPart (11, { note (60, 0, 48, 2) }, model, lanes)[0].controllers, lanes);
}

TEST (ExportTracks, LayerNotes)
{
    struct Case
    {
        const char* what;
        std::vector<ScoreNote> notes;
        std::vector<NoteRow> expected;
    };
    // 120 bpm at 480 ppq: 0.15 s is 144 ticks, 0.12 s rounds to 115 ticks.
    const Case cases[] = {
        { "four onsets 0.15 s apart are a fast run: 60 % of the gap, 75 % velocity",
          { note (60, 0, 144), note (62, 144, 144), note (64, 288, 144), note (65, 432, 144) },
          { { 60, 0, 86, 75 }, { 62, 144, 86, 75 }, { 64, 288, 86, 75 }, { 65, 432, 86, 75 } } },
        { "three such onsets are no run, and each note is too short on its own",
          { note (60, 0, 144), note (62, 144, 144), note (64, 288, 144) }, {} },
        { "a short note breaks the run",
          { note (60, 0, 144), note (62, 144, 144, 2), note (64, 288, 144), note (65, 432, 144) }, {} },
        { "first note after silence; a leap of a fifth; not a repeated note without a rest",
          { note (60, 0, 480, 1, 90), note (67, 480, 960, 1, 90), note (67, 1440, 480, 1, 90) },
          { { 60, 0, 115, 72 }, { 67, 480, 115, 72 } } },
        { "a leap of a fourth is no leap",
          { note (60, 0, 480, 1, 90), note (65, 480, 480, 1, 90) }, { { 60, 0, 115, 72 } } },
        { "an accent: 12 above the previous velocity, or 112",
          { note (60, 0, 480, 1, 90), note (60, 480, 480, 1, 102), note (60, 960, 480, 1, 101), note (60, 1440, 480, 1, 112) },
          { { 60, 0, 115, 72 }, { 60, 480, 115, 82 }, { 60, 1440, 115, 90 } } },
        { "after a rest of half a beat",
          { note (60, 0, 480, 1, 90), note (60, 720, 480, 1, 90), note (60, 1200, 480, 1, 90) },
          { { 60, 0, 115, 72 }, { 60, 720, 115, 72 } } },
        { "a short note's end still counts for the rest",
          { note (60, 0, 480, 1, 90), note (72, 480, 240, 2, 90), note (72, 840, 480, 1, 90) },
          { { 60, 0, 115, 72 } } },
        { "a chord: every long note, the top pitch and loudest velocity decide",
          { note (48, 0, 480, 1, 90), note (60, 0, 480, 3, 80), note (48, 480, 480, 1, 90), note (67, 480, 480, 1, 80) },
          { { 48, 0, 115, 72 }, { 60, 0, 115, 64 }, { 48, 480, 115, 72 }, { 67, 480, 115, 64 } } },
        { "in a fast run a note shorter than its layer keeps its length; the last onset's gap is its own length",
          { note (60, 0, 50), note (62, 144, 50), note (64, 288, 50), note (65, 432, 50) },
          { { 60, 0, 50, 75 }, { 62, 144, 50, 75 }, { 64, 288, 50, 75 }, { 65, 432, 30, 75 } } },
    };

    BounceModel model;
    model.tempo = 120;
    // In a run of four or more onsets, each layer note lasts 60 % of the gap to the next onset
    // (0.6 × 144 = 86.4, so 86) at 75 % velocity. Other qualifying notes get 115 ticks at 80 %
    // velocity, so 90 gives 72.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto layer = buildLayerNotes (c.notes, model);
        // An onset qualifies as the first note, after a rest of at least half a beat (240 ticks),
        // on a leap wider than a fourth, or on an accent. Velocity 102 is 12 above 90 and gives
        // 82; 101 reaches neither 102 nor 112; 112 gives 90. The short note ending at 720 leaves
        // only 120 ticks of rest before 840.
        EXPECT_EQ (rows (layer), c.expected);
        for (const auto& n : layer)
            EXPECT_EQ (n.articulation, 2);
    }

    // Given layer notes replace the computed ones; the layer is staccato.
    auto withGiven = keyswitchModel();
    withGiven.bounceCapa = true;
    withGiven.layerNotes.resize (numParts);
    // Given notes for part 11 replace the computed layer, and the layer track plays them after a
    // staccato keyswitch.
    withGiven.layerNotes[11] = { note (72, 960, 60) };
    const auto tracks = tracksOfPart (11, { note (60, 960, 960, 3) }, withGiven);
    ASSERT_EQ (tracks.size(), 2u);
    EXPECT_EQ (tracks[1].name, "Violines I (capa)");
    EXPECT_EQ (rows (tracks[1].notes), (std::vector<NoteRow> { { ksStaccato, 950, 11, 100 }, { 72, 960, 60, 100 } }));
}

TEST (ExportTracks, KeyswitchCollisionWarnings)
{
    auto model = keyswitchModel();
    // Long is moved to 60 while the written notes go down to 55 (G2), so Long collides but Legato
    // at 24 stays below.
    model.bounceTechs[11][1].note = 60; // Long on C3, inside the written range
    const auto tracks = tracksOfPart (11, { note (55, 0, 480), note (67, 480, 480), note (70, 960, 960, 3) }, model);
    ASSERT_EQ (tracks.size(), 1u);

    // Once per note whose keyswitch lies at or above the lowest written note.
    ASSERT_EQ (tracks[0].warnings.size(), 2);
    EXPECT_EQ (tracks[0].warnings[0],
               juce::String::fromUTF8 ("la keyswitch C3 cae dentro del registro que escribe Violines I (la nota más grave es G2): "
                                       "esa nota tocará la articulación equivocada"));
    // The notes at 55 and 67 both use Long and each gives the same warning; the legato note at 70
    // uses Legato and gives none.
    EXPECT_EQ (tracks[0].warnings[1], tracks[0].warnings[0]);

    setLanguage (1);
    // The third argument is the lowest written pitch: 13 shows as C#-1 in the naming where 60 is
    // C3.
    EXPECT_EQ (keyswitchCollisionWarning (60, "Violins I (long)", 13),
               "the keyswitch C3 falls inside the range written by Violins I (long) (the lowest note is C#-1): "
               "that note will play the wrong articulation");
    // Spanish is set back for the tests that follow.
    setLanguage (0);
}
