#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Note and key names shared by the exports, the key map file, the reports
// and the views.

/** "C3" for 60 (C3 = 60: octave = note / 12 - 2), "C#-1" for 13, "G8" for
    127; empty outside 0..127. */
juce::String noteName (int32_t note);

/** Spanish pitch-class name of any value taken modulo 12: "Do", "Do#", "Re",
    "Mib", "Mi", "Fa", "Fa#", "Sol", "Lab", "La", "Sib", "Si" (-1 is "Si"). */
const char* pitchClassName (int32_t value) noexcept;

/** Spanish short name of a key's tonic, spelled as the key's signature
    spells it (at most six accidentals; D flat, A flat, E flat and B flat
    keys and their relative minors in flats): as pitchClassName, except
    "Reb" for D flat major and "Sol#" for G sharp minor (A flat minor would
    need seven flats). Any value, taken modulo 12. */
const char* keyTonicName (int32_t tonic, bool minor) noexcept;

/** The same tonic in words, as the chapter reports write it: "Do",
    "Re bemol", "Do sostenido", "Mi bemol", "Fa sostenido", "La bemol",
    "Sol sostenido", "Si bemol" ... */
const char* keyTonicWords (int32_t tonic, bool minor) noexcept;

/** The letter (0 = C .. 6 = B) the key's tonic is written on. */
int32_t keyTonicLetter (int32_t tonic, bool minor) noexcept;

/** The key signature of a key in the MIDI file's terms: sharps above 0,
    flats below, at most six of either (keyTonicName spells the same key). */
int32_t keySignatureSharps (int32_t tonic, bool minor) noexcept;
