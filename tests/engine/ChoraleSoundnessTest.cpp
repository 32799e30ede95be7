#include "engine/Arrangement.h"
#include "engine/GuideMelody.h"
#include "engine/Harmony.h"
#include "engine/MelodyGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

// The voice leading of the chorale style (0), measured over many generated
// melodies and all predefined forms: the soprano, alto, tenor and bass
// (Violines I, Violines II, Violas, Violonchelos) sounding at every chord
// start, once as the chord loop leaves them and once after the whole-piece
// passes (suspensions, sevenths, final cadence).

namespace
{
    struct Voicing
    {
        int soprano = -1, alto = -1, tenor = -1, bass = -1;
        bool complete() const { return soprano >= 0 && alto >= 0 && tenor >= 0 && bass >= 0; }
        bool ordered() const { return bass < tenor && tenor < alto && alto <= soprano; }
        int voice (int i) const { return i == 0 ? soprano : i == 1 ? alto : i == 2 ? tenor : bass; }
    };

    // The six voice pairs, upper voice first: S-A, S-T, S-B, A-T, A-B, T-B.
    constexpr std::array<std::pair<int, int>, 6> voicePairs { { { 0, 1 }, { 0, 2 }, { 0, 3 }, { 1, 2 }, { 1, 3 }, { 2, 3 } } };
    const char* const voicePairNames[6] = { "S-A", "S-T", "S-B", "A-T", "A-B", "T-B" };

    // The pitch sounding at a tick: the latest-starting note holding it.
    int pitchSoundingAt (const std::vector<ScoreNote>& line, int32_t tick)
    {
        const ScoreNote* sounding = nullptr;
        for (const auto& n : line)
            if (n.start <= tick && tick < n.start + n.length && (sounding == nullptr || n.start >= sounding->start))
                sounding = &n;
        return sounding != nullptr ? sounding->pitch : -1;
    }

    template <typename Parts>
    Voicing voicingAt (const Parts& parts, int32_t tick)
    {
        return { pitchSoundingAt (parts[11], tick), pitchSoundingAt (parts[12], tick), pitchSoundingAt (parts[13], tick),
                 pitchSoundingAt (parts[14], tick) };
    }

    bool perfect (int upper, int lower) { const int r = std::abs (upper - lower) % 12; return r == 0 || r == 7; }

    // Written here from the interval definition, apart from isParallelPerfect.
    bool pairParallel (const Voicing& p, const Voicing& v, int upper, int lower)
    {
        const int pu = p.voice (upper), pl = p.voice (lower), u = v.voice (upper), l = v.voice (lower);
        if (pu == u || pl == l)
            return false;
        const bool sameWay = (u > pu) == (l > pl);
        return sameWay && perfect (pu, pl) && perfect (u, l);
    }

    bool outerParallel (const Voicing& p, const Voicing& v) { return pairParallel (p, v, 0, 3); }

    // A chord's seventh counts only when its seventh flag asks for it.
    bool isChordTone (int pitch, const std::array<int32_t, 4>& tones, bool rootOrFifth, bool seventh)
    {
        const int pc = pitch % 12;
        return pc == tones[0] || pc == tones[2] || (! rootOrFifth && (pc == tones[1] || (seventh && pc == tones[3])));
    }

    // Is there an ordered voicing of the chord under this soprano (alto on a
    // chord tone in 55..min(soprano - 1, 74), tenor on one in 48..67, bass on
    // the root or fifth in 40..62) whose bass passes the test?
    template <typename BassTest>
    bool orderedVoicingExists (int soprano, const std::array<int32_t, 4>& tones, bool seventh, BassTest bassAllowed)
    {
        const int ceiling = std::min (soprano - 1, 74);
        for (int bass = 40; bass <= 62; ++bass)
        {
            if (! isChordTone (bass, tones, true, seventh) || ! bassAllowed (bass))
                continue;
            for (int tenor = std::max (48, bass + 1); tenor <= 67; ++tenor)
                for (int alto = std::max (55, tenor + 1); alto <= ceiling; ++alto)
                    if (isChordTone (tenor, tones, false, seventh) && isChordTone (alto, tones, false, seventh))
                        return true;
        }
        return false;
    }

    // Any of the six voice pairs in parallel from p to v.
    bool anyPairParallel (const Voicing& p, const Voicing& v)
    {
        for (const auto& pair : voicePairs)
            if (pairParallel (p, v, pair.first, pair.second))
                return true;
        return false;
    }

    // Is there an ordered voicing of the chord under v's soprano (ranges as
    // above) in which no pair moves in parallel from p? The closing chord
    // stands on its root.
    bool cleanVoicingExists (const Voicing& p, const Voicing& v, const std::array<int32_t, 4>& tones, bool seventh,
                             bool closing)
    {
        const int ceiling = std::min (v.soprano - 1, 74);
        Voicing o = v;
        for (o.bass = 40; o.bass <= 62; ++o.bass)
        {
            if (! isChordTone (o.bass, tones, true, seventh) || (closing && o.bass % 12 != tones[0]))
                continue;
            for (o.tenor = std::max (48, o.bass + 1); o.tenor <= 67; ++o.tenor)
                for (o.alto = std::max (55, o.tenor + 1); o.alto <= ceiling; ++o.alto)
                    if (isChordTone (o.tenor, tones, false, seventh) && isChordTone (o.alto, tones, false, seventh)
                        && ! anyPairParallel (p, o))
                        return true;
        }
        return false;
    }

    struct Tally
    {
        int voiced = 0, orderable = 0, disordered = 0, parallels = 0, avoidableParallels = 0, bassOffRootAndFifth = 0;
        int unaskedSevenths = 0; // voicings holding the seventh of a chord without its seventh flag
        std::array<int, 6> pairParallels {}; // parallel fifths or octaves per voice pair, in voicePairs order
        int avoidablePairParallels = 0;      // chords with a parallel in any pair that a voicing avoids in all six

        template <typename Parts>
        void add (const std::vector<Chord>& chords, const Parts& parts)
        {
            Voicing previous;
            for (const auto& chord : chords)
            {
                const Voicing v = voicingAt (parts, chord.start);
                if (! v.complete())
                {
                    previous = Voicing {};
                    continue;
                }
                ++voiced;
                const auto tones = chordTones (chord);
                if (orderedVoicingExists (v.soprano, tones, chord.seventh, [] (int) { return true; }))
                {
                    ++orderable;
                    disordered += v.ordered() ? 0 : 1;
                    bassOffRootAndFifth += isChordTone (v.bass, tones, true, chord.seventh) ? 0 : 1;
                    if (! chord.seventh) // the soprano is the melody's: only the three voices led under it count
                        for (const int pitch : { v.alto, v.tenor, v.bass })
                            if (pitch % 12 == tones[3])
                            {
                                ++unaskedSevenths;
                                break;
                            }
                }
                if (previous.complete())
                    for (size_t k = 0; k < voicePairs.size(); ++k)
                        pairParallels[k] += pairParallel (previous, v, voicePairs[k].first, voicePairs[k].second) ? 1 : 0;
                // Each voice moves from what it sounds as the chord changes
                // (a suspension's resolution, not the suspension).
                const Voicing before = voicingAt (parts, chord.start - 1);
                if (previous.complete() && before.complete() && anyPairParallel (before, v)
                    && cleanVoicingExists (before, v, chordTones (chord), chord.seventh, &chord == &chords.back()))
                {
                    ++avoidablePairParallels;
                    if (std::getenv ("CHORALE_DEBUG") != nullptr)
                        std::printf ("avoidable pair parallel at %d: %d %d %d %d -> %d %d %d %d\n", chord.start,
                                     before.soprano, before.alto, before.tenor, before.bass, v.soprano, v.alto,
                                     v.tenor, v.bass);
                }
                if (previous.complete() && outerParallel (previous, v))
                {
                    ++parallels;
                    // The closing chord stands in root position: only a bass on its root may avoid.
                    const bool closing = &chord == &chords.back();
                    const auto avoids = [&] (int bass) {
                        Voicing o = v;
                        o.bass = bass;
                        return ! outerParallel (previous, o) && (! closing || bass % 12 == tones[0]);
                    };
                    const bool avoidable = orderedVoicingExists (v.soprano, tones, chord.seventh, avoids);
                    avoidableParallels += avoidable ? 1 : 0;
                    if (avoidable && std::getenv ("CHORALE_DEBUG") != nullptr)
                        std::printf ("avoidable at %d: %d %d %d %d -> %d %d %d %d (root %d minor %d seventh %d)\n", chord.start,
                                     previous.soprano, previous.alto, previous.tenor, previous.bass, v.soprano, v.alto,
                                     v.tenor, v.bass, chord.root, chord.minor, chord.seventh);
                }
                previous = v;
            }
        }

        void print (const char* what) const
        {
            std::printf ("[chorale] %s: %d chords voiced, %d with room for an ordered voicing, of those %d out of "
                         "order and %d with the bass off the root and fifth; %d outer parallel fifths or octaves, %d of "
                         "them avoidable; %d sevenths on chords without their seventh flag\n", what, voiced, orderable,
                         disordered, bassOffRootAndFifth, parallels, avoidableParallels, unaskedSevenths);
            std::printf ("[chorale] %s: parallel fifths or octaves per voice pair:", what);
            for (size_t k = 0; k < voicePairs.size(); ++k)
                std::printf (" %s %d", voicePairNames[k], pairParallels[k]);
            std::printf ("; %d of the chords with any avoidable\n", avoidablePairParallels);
        }
    };

    struct Measure
    {
        Tally loop, passes;
        int melodies = 0;
    };

    Measure measureChorales (int seeds)
    {
        Measure m;
        for (int seed = 1; seed <= seeds; ++seed)
        {
            MelodyGenSettings settings;
            settings.tonic = seed % 12;
            settings.scale = seed % 3 == 0 ? 1 : 0;
            settings.bars = seed % 2 == 0 ? 4 : 8;
            settings.density = seed % 3;
            Melody melody;
            melody.notes = generateMelody (settings, static_cast<uint32_t> (seed), 480);
            melody.bars = settings.bars;
            melody.scale = settings.scale;
            if (melody.notes.empty())
                continue;
            if (seed % 4 == 0) // every fourth melody an octave down, so low sopranos crowd the voices
                for (auto& n : melody.notes)
                    n.pitch -= 12;
            ++m.melodies;
            const Form form = predefinedForm (seed % numPredefinedForms);
            const int32_t tonic = melody.detectKey();
            const auto chords = harmonizeMelody (melody, 0, tonic, form);
            const BarMap bars = buildBarMap (form, 480, 4, 4);

            PartNoteLists loopParts;
            loopParts[16] = fitMelodyToForm (melody, form, bars, tonic);
            std::optional<ChoraleVoices> previous;
            for (const auto& chord : chords)
            {
                const auto t = chordTones (chord);
                const int32_t tones[4] = { t[0], t[1], t[2], t[3] };
                writeChordFigures (loopParts, makeChordFrame (chord, tones, 0, 480, form, bars), defaultPercussionMap(),
                                   loopParts[16], previous);
            }
            m.loop.add (chords, loopParts);

            // After the passes the last bar holds the cadence chord, which
            // each voice reaches from its own last note.
            auto passesChords = chords;
            const int32_t lastBar = bars.barStart (bars.barCount() - 1);
            passesChords.erase (std::remove_if (passesChords.begin(), passesChords.end(),
                                                [lastBar] (const Chord& c) { return c.start > lastBar; }),
                                passesChords.end());
            m.passes.add (passesChords, arrangeAccompaniment (melody, chords, 0, tonic, form, defaultPercussionMap(), {}));
        }
        return m;
    }
}

TEST (ChoraleSoundness, VoicesStayOrderedWithoutOuterParallelsOverRootsAndFifths)
{
    const auto m = measureChorales (300);
    std::printf ("[chorale] %d melodies over the %d predefined forms\n", m.melodies, numPredefinedForms);
    m.loop.print ("chord loop");
    m.passes.print ("after the passes");

    for (const Tally* t : { &m.loop, &m.passes })
    {
        EXPECT_GT (t->voiced, 20000);
        EXPECT_EQ (t->disordered, 0);
        EXPECT_EQ (t->avoidableParallels, 0);
        EXPECT_EQ (t->bassOffRootAndFifth, 0);
        EXPECT_EQ (t->unaskedSevenths, 0);
    }
    // No pair of voices moves in parallel where a voicing leads all six clear,
    // in the chord loop as much as in the voices that sound after the passes.
    EXPECT_EQ (m.loop.avoidablePairParallels, 0);
    EXPECT_EQ (m.passes.avoidablePairParallels, 0);
    // Parallels that no ordered voicing avoids stay rare.
    EXPECT_LT (m.loop.parallels * 100, m.loop.voiced);
    // ... in every one of the six voice pairs, the inner ones as much as the outer.
    for (size_t k = 0; k < voicePairs.size(); ++k)
        EXPECT_LT (m.loop.pairParallels[k] * 100, m.loop.voiced) << voicePairNames[k];
}
