#pragma once

#include "engine/ArrangementFrame.h"
#include "engine/GuideOverlap.h"

#include <cstdint>
#include <optional>
#include <vector>

// The four-voice chorale of style 0 ("Coral Bach"): the guide melody is the
// soprano, and alto, tenor and bass are led from chord to chord by the
// cheapest ordered voicing. Pure functions; message thread.

/** Parallel fifths or octaves: the first voice moves from a to b, the second
    from c to d. False when either voice holds its pitch. True when both
    the old and the new interval between the voices (measured from the lower
    to the upper voice, compound intervals reduced) is a unison, octave or
    fifth and both voices move the same way; a fifth moving to an octave
    counts too. The voices may be given in either order. */
bool isParallelPerfect (int32_t a, int32_t b, int32_t c, int32_t d) noexcept;

struct ChoraleVoices
{
    int32_t soprano = 72;
    int32_t alto = 64;
    int32_t tenor = 55;
    int32_t bass = 48;

    bool operator== (const ChoraleVoices& o) const noexcept
    {
        return soprano == o.soprano && alto == o.alto && tenor == o.tenor && bass == o.bass;
    }
};

/** The soprano of a chord: the pitch of the first guide note (in list order)
    that starts inside start..start + length - 1, else 72. */
int32_t choraleSoprano (const std::vector<ScoreNote>& guide, int32_t start, int32_t length);
int32_t choraleSoprano (const GuideOverlap& guide, int32_t start, int32_t length);

/** The chorale's rules for one voicing: bass below tenor below alto, alto
    at most the soprano, the bass on the chord's root or fifth, and no
    parallel fifths or octaves between soprano and bass from the previous
    voicing (when there is one). */
bool obeysChoraleRules (const std::optional<ChoraleVoices>& previous, const ChoraleVoices& voicing, int32_t root) noexcept;

/** The voicing of one chord under the given soprano: the opening voicing
    when there is no previous chord, else the cheapest ordered combination
    of the nearest alto, tenor and bass candidates (movement, large leaps, a
    doubled third and parallel perfect intervals cost), or the fallback
    voicing when no combination keeps the voices ordered. When that voicing
    breaks a rule of obeysChoraleRules, the cheapest voicing over every
    chord tone of the voice ranges (alto 55..soprano - 1 up to 74, tenor
    48..67, bass root or fifth in 40..62) that obeys them replaces it; with
    none (a soprano too low for four voices), it stays. Then, when any two
    voices move in parallel fifths or octaves from the previous voicing, the
    cheapest voicing over those places in which no pair does replaces it,
    when there is one; with none, the same search with the alto allowed up
    to the soprano's unison (up to 74). A seventh below 0 means a plain triad: then no voice
    takes a seventh. */
ChoraleVoices voiceChoraleChord (const std::optional<ChoraleVoices>& previous, int32_t soprano,
                                 int32_t root, int32_t third, int32_t fifth, int32_t seventh);

/** The chorale's closing chord under the given soprano: a root-position
    triad (bass on the root in 40..62, tenor 48..67, alto 55..soprano - 1 up
    to 74, all on root, third or fifth, strictly ordered below the soprano),
    led from the previous voicing when there is one, without outer parallel
    fifths or octaves whenever one such voicing avoids them, then without
    parallels of any other pair of voices wherever one avoids them, the
    third in one of the voices where it can be. None when the soprano is too low for any. */
std::optional<ChoraleVoices> voiceChoraleCadence (const std::optional<ChoraleVoices>& previous, int32_t soprano,
                                                  int32_t root, int32_t third, int32_t fifth);

/** Writes the chord's voicing into Violines I (soprano), Violines II (alto),
    Violas (tenor), Violonchelos (bass) and Contrabajos (bass an octave
    down, at least 28), all at the chord start for the chord's length, and
    makes it the previous voicing. */
void writeChorale (PartNoteLists& parts, const ChordFrame& chord, const GuideOverlap& guide,
                   std::optional<ChoraleVoices>& previous);
