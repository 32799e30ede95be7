#pragma once

#include <cstdint>
#include <vector>

/** One note of the base melody, a generated part, the player or an export. */
struct ScoreNote
{
    int32_t pitch = 60;       ///< MIDI note
    int32_t start = 0;        ///< ticks
    int32_t length = 0;       ///< ticks
    int32_t velocity = 100;
    int32_t part = 0;         ///< 0..35
    uint8_t articulation = 0; ///< 0 automatic, 1 normal, 2 staccato, 3 legato, 4 tremolo, 5 vibrato, 6 portamento, 7 marcato

    bool operator== (const ScoreNote& o) const noexcept
    {
        return pitch == o.pitch && start == o.start && length == o.length
            && velocity == o.velocity && part == o.part && articulation == o.articulation;
    }
};

/** The base melody: one voice, notes in time order on part 0. */
struct Melody
{
    std::vector<ScoreNote> notes;
    int32_t ppq = 480;
    int32_t beats = 4;            ///< beats per bar
    int32_t bars = 0;
    int32_t scale = 0;            ///< index into the scale table
    int32_t root = -1;            ///< tonic pitch class 0..11, -1 = detect the key
    int32_t timeNumerator = 4;
    int32_t timeDenominator = 4;

    /** The tonic pitch class 0..11 whose Krumhansl-Kessler profile (major or
        minor) correlates best with the notes' pitch-class durations; ties keep
        the lower tonic, and a melody without notes gives 0. No mode is
        returned. Defined in engine/KeyDetection.cpp; any thread. */
    int32_t detectKey() const;

    /** The mode 0..8 of the scale table whose steps above the root (0 when
        root is -1) hold the largest share of the notes' durations (each note
        counts max(length, 1) ticks); within 1e-9 the mode with fewer steps
        wins, else the lower index. A melody without notes gives its own
        scale. Defined in engine/TonicMode.cpp; any thread. */
    int32_t detectTonicMode() const;
};

/** One point of a controller lane. Types: 1 dynamics (CC1), 11 expression
    (CC11), 21 vibrato depth, 128 tuning offset (value - 64 = cents), 7 volume. */
struct ControllerEvent
{
    int32_t tick = 0;
    int32_t type = 1;
    int32_t value = 0;
    int32_t part = 0;

    bool operator== (const ControllerEvent& o) const noexcept
    {
        return tick == o.tick && type == o.type && value == o.value && part == o.part;
    }
};

/** One chord of the harmonisation: one or two per bar, in time order. */
struct Chord
{
    int32_t root = 0;        ///< pitch class 0..11
    bool minor = false;
    bool seventh = false;
    bool dominant = false;   ///< the root is the fifth degree of the section key
    int32_t start = 0;       ///< ticks
    int32_t length = 0;      ///< ticks
    bool diminished = false; ///< minor third and diminished fifth (a scale triad on the leading tone, say)

    bool operator== (const Chord& o) const noexcept
    {
        return root == o.root && minor == o.minor && seventh == o.seventh && dominant == o.dominant
            && start == o.start && length == o.length && diminished == o.diminished;
    }
};

constexpr int numParts = 36;            ///< 24 orchestral parts, then 12 percussion parts
constexpr int numOrchestralParts = 24;
