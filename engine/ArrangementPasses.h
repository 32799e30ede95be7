#pragma once

#include "engine/BarMap.h"
#include "engine/Form.h"
#include "engine/PartTable.h"
#include "engine/PercussionMap.h"

#include <cstdint>
#include <vector>

// The whole-piece passes that run once after the arrangement's chord loop,
// in this order: suspensions, the final cadence, the copies of the guide
// melody, the doublings into the extra parts, the silences of solo sections.
// Each works in place on the 36 note lists. Message thread.

/** The draw that decides whether chord change i is suspended:
    (i x 2654435761 as an unsigned 64-bit product) >> 13, low 32 bits,
    mod 100. i = 1..8 give 27, 55, 83, 11, 39, 66, 94, 22. */
uint32_t suspensionDraw (uint32_t chordIndex) noexcept;

/** Suspensions (4-3 over a third, 9-8 over a root) in Violas, Violines II
    and Cornos at chord changes, taking turns between the three parts, and
    chord sevenths written into the horn or viola note on the chord's fifth.
    Nothing for the band styles (15..21), fewer than 2 chords or fewer than
    3 bars; nothing from the next-to-last bar on. */
void addSuspensions (PartNoteLists& parts, const std::vector<Chord>& chords, const BarMap& barMap, const Form& form,
                     int32_t style, int32_t ppq);

/** Rewrites the last bar of every part as one note on the last chord
    (pitched parts) or one strong stroke (drums), for every part that sounds
    in the last two bars. Nothing for fewer than 2 bars or no chords. */
void applyFinalCadence (PartNoteLists& parts, const std::vector<Chord>& chords, const BarMap& barMap,
                        const PercussionMap& map);

/** The closing chord stands on its root: when the lowest pitched note
    that starts in the last bar (parts 0..23, after every other pass) is not
    the last chord's root, it moves down to the root at or below it, or to
    the nearest root of its part's range when none fits below; repeated until
    the lowest note is a root. Nothing for fewer than 2 bars or no chords. */
void keepTheRootLowest (PartNoteLists& parts, const std::vector<Chord>& chords, const BarMap& barMap);

/** After the texture and the sections' line-ups: when the lowest note that
    starts in the last bar (parts 0..23) is off the last chord's root, the
    closing notes on the root that the texture thinned away come back, the
    lowest first, in parts that still play in the last section (from
    lastSectionStart); one is enough when it goes below every other closing
    note. unthinned holds the parts before the texture was chosen. Nothing
    for fewer than 2 bars or no chords. */
void restoreTheClosingRoot (PartNoteLists& parts, const PartNoteLists& unthinned, const std::vector<Chord>& chords,
                            const BarMap& barMap, int32_t lastSectionStart);

/** After phrasing: the closing chord's bass sounds until the chord's last
    note ends. Phrasing ends a string note sooner than a wind note, and
    leaves harp and piano notes whole, so the last moments of the chord
    would stand on its third or fifth. The closing chord is every note of
    parts 0..23 sounding halfway between closingStart (the last bar's first
    tick) and the latest end of those parts' notes; when at one of its
    note-offs the lowest note still sounding is off the pitch class of its
    lowest note, the notes on that lowest pitch are lengthened to that end.
    Nothing when closingStart is below 0 or no note sounds there. */
void holdTheClosingBass (std::vector<std::vector<ScoreNote>>& parts, int32_t closingStart);

/** The chorale's closing chord (style 0): the soprano (Violines I) takes
    the guide's closing note, and alto, tenor and bass (Violines II, Violas,
    Violonchelos) are voiced under it as a root-position tonic triad led from
    the voicing sounding just before (voiceChoraleCadence); Contrabajos
    follow the bass an octave down. Left as the cadence wrote it when the
    soprano is too low for four ordered voices. */
void keepChoraleCadenceVoiced (PartNoteLists& parts, const std::vector<Chord>& chords, const BarMap& barMap);

/** Replaces the target part (0..35, not the guide itself) by a copy of the
    guide melody (part 16) folded by octaves into low..high (then clamped),
    at the given velocity (clamped to 1..127). */
void doubleGuideMelody (PartNoteLists& parts, int32_t target, int32_t low, int32_t high, int32_t velocity);

/** The doublings after the guide copies: clarinets double the violas, and
    per style the cor anglais, contrabassoon, harp octaves, piccolo and
    choir double their sources. */
void copyIntoExtraParts (PartNoteLists& parts, int32_t style, int32_t ppq);

/** In every section with a solo part inside 0..35, every other part but the
    guide melody loses the notes that start inside the section. */
void silenceSoloSections (PartNoteLists& parts, const Form& form, const BarMap& barMap);

/** All passes in their order. */
void runArrangementPasses (PartNoteLists& parts, const std::vector<Chord>& chords, const BarMap& barMap,
                           const Form& form, int32_t style, int32_t ppq, const PercussionMap& map);
