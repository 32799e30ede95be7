#pragma once

#include "engine/BarMap.h"
#include "engine/Form.h"
#include "engine/ImportedTrack.h"
#include "engine/OrchestrationScores.h"
#include "engine/PartTable.h"

#include <array>
#include <cstdint>
#include <vector>

// The passes that turn an arrangement into the orchestration a generation
// keeps: the style's ensemble, the texture variant, room for the guide
// melody, imported tracks in parts 17..23, the sections' line-ups, accents,
// and the part gains of the result. Pure functions of their arguments; any
// thread.

/** Empties every orchestral part outside the style's ensemble except the
    guide (16) and the soloists the form names: a section's solo part plays
    even when the style's list leaves it out (style 14's rotation would else
    leave seven sections of eight to the guide alone). Percussion stays. */
void keepStyleEnsemble (PartNoteLists& parts, int32_t style, const Form& form);

/** A copy in which parts 1, 2, 5, 6, 7, 9, 10, 13 and 14 drop every third
    note, starting with the second (list positions 1, 4, 7, ...). */
PartNoteLists thinnedTexture (const PartNoteLists& parts);

/** A copy in which parts 0, 3, 4, 7, 8, 10, 12, 13 and 14 are empty. */
PartNoteLists reducedTexture (const PartNoteLists& parts);

/** Which variant a texture target keeps, given each variant's overall score. */
enum class TextureChoice { full, thinned, reduced };
TextureChoice chooseTexture (int32_t textureTarget, double fullScore, double thinnedScore, double reducedScore) noexcept;

/** Moves notes of accompanying parts an octave away from a guide note they
    sound within 2 semitones of (up when that stays in the part table's range
    and clear of the guide, else down on the same terms, else not at all).
    Melody parts of the style and percussion are left alone, and so are the
    chorale's alto, tenor and bass (parts 12..15 in style 0), which are
    voiced under the guide as their soprano. */
void clearGuideOctaves (PartNoteLists& parts, int32_t style);

/** Lays the imported tracks that have notes into parts 17..23 in order, each
    shifted by whole octaves into its part's range, pitches kept in 1..127 and
    velocities in 24..127, the part then sorted by start. Returns the parts
    used, in track order. */
std::vector<int32_t> placeImportedTracks (PartNoteLists& parts, const std::vector<ImportedTrack>& tracks);

/** The imported tracks end where the piece's closing bar begins: their notes
    that start there or later are dropped and longer ones cut, so nothing of
    them plays on over or after the final cadence. Nothing for fewer than 2
    bars. */
void endImportedTracksBeforeTheCadence (PartNoteLists& parts, const std::vector<int32_t>& importedParts,
                                        const BarMap& barMap);

/** Notes of accompanying parts (imported and percussion included) that
    sound with a guide note get 78 % of their velocity, at least 24. */
void softenUnderGuide (PartNoteLists& parts, int32_t style);

/** The parts that may start notes in section index: the chamber line-up or
    the line-up of index mod 4 with the percussion, the calm line-up for a
    section of level 0, only the soloist and the guide in a solo section, the
    brass (4..7) in a loud section (level 2) of a style whose ensemble holds
    brass, and the imported parts always (they are the user's own material and are never
    silenced by section). Ascending, without repeats. */
std::vector<int32_t> sectionLineUp (int32_t style, const Section& section, size_t index,
                                    const std::vector<int32_t>& importedParts);

/** Every part outside a section's line-up loses the notes that start inside
    the section (its span on the bar map). */
void applySectionLineUps (PartNoteLists& parts, int32_t style, const Form& form, const BarMap& barMap,
                          const std::vector<int32_t>& importedParts);

/** Notes starting exactly on a section's first tick get +4 velocity in the
    first section and +8 in the others (at most 127); in the last section
    every note ending in the piece's last bar or later gets -6 (at least 30). */
void accentSections (PartNoteLists& parts, const Form& form, const BarMap& barMap);

/** The texture level of the sounds: the target when it is 0 or more, else by
    polyphony (at least 0.72 tutti, above 0.42 balanced, else air). */
int32_t soundTextureLevel (int32_t textureTarget, const OrchestrationScores& scores) noexcept;

/** The gain of each part after a generation at a texture level, the
    brass parts 4..6 louder when the guide's clarity is low. */
std::array<float, numParts> orchestraPartGains (int32_t textureLevel, double clarity);
