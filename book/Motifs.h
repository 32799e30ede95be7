#pragma once

#include "engine/ScoreTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace corvel
{

/** A theme's notes: ScoreNotes at the chapter's ticks per quarter note, in
    4/4, already transposed to the chapter tonic. */
using ThemeNotes = std::vector<ScoreNote>;

/** A theme note as scale steps, so a transformation can move it along the
    scale and land it on whatever scale the scene plays in. */
struct MotifNote
{
    int32_t degree = 0;  ///< major-scale degree from the tonic, 7 per octave
    int32_t chroma = 0;  ///< semitones above that degree
    int32_t start = 0;   ///< ticks
    int32_t length = 0;  ///< ticks
};

/** Kinds of a statement: 0 "expuesto", 1 "transpuesto", 2 "invertido",
    3 "aumentado", 4 "disminuido", 5 "en secuencia", 6 "desplazado", 7 "vuelve". */
struct MotifTransform
{
    int32_t kind = 0;
    int32_t transpose = 0;     ///< scale steps
    bool invert = false;
    double timeFactor = 1.0;
    int32_t sequenceStep = 0;  ///< scale steps per copy; 0 = no sequence
    int32_t delay = 0;         ///< half beats
};

/** The Spanish name of a kind (translate before showing); empty outside 0..7. */
std::string motifTransformName (int32_t kind);

/** The recipe's list of variations, in the order they are tried. */
std::vector<MotifTransform> motifTransformsFor (int32_t recipe);

/** The theme as motif notes relative to the chapter tonic. Phrasing 3 keeps
    the first three notes; phrasing 2 stops at the first note that starts at
    or after four quarter notes. */
std::vector<MotifNote> themeToMotif (const ThemeNotes& theme, int32_t tonic, int32_t phrasing, int32_t ticksPerQuarter);

/** The variation of a theme's statement number `count` (0 = first). */
MotifTransform chooseMotifTransform (int32_t recipe, int32_t count, bool noRoom, double tension, uint32_t themeHash,
                                     int32_t previousKind);

/** The motif moved to start at 0 and transformed: sequence, inversion,
    transposition, time factor, delay, in that order. ticksPerQuarter 0 or
    less counts as 480. */
std::vector<MotifNote> applyMotifTransform (const std::vector<MotifNote>& motif, const MotifTransform& transform,
                                            int32_t ticksPerQuarter);

/** The identity hash of a theme's notes that seeds its choice of variation. */
uint32_t themeHash (const ThemeNotes& theme) noexcept;

} // namespace corvel
