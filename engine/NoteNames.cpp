#include "engine/NoteNames.h"

#include "engine/Arithmetic.h"

namespace
{
    constexpr const char* letterNames[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    constexpr const char* spanishNames[12] = { "Do", "Do#", "Re", "Mib", "Mi", "Fa", "Fa#", "Sol", "Lab", "La", "Sib", "Si" };

    // Signatures per tonic: D flat major (five flats) rather than C sharp
    // (seven sharps); E flat minor (six flats) and B flat minor (five flats)
    // rather than D sharp and A sharp minor; G sharp minor (five sharps)
    // rather than A flat minor (seven flats); F sharp major keeps its six sharps.
    constexpr int32_t majorSignatures[12] = { 0, -5, 2, -3, 4, -1, 6, 1, -4, 3, -2, 5 };
    constexpr int32_t minorSignatures[12] = { -3, 4, -1, -6, 1, -4, 3, -2, 5, 0, -5, 2 };
}

juce::String noteName (int32_t note)
{
    if (note < 0 || note > 127)
        return {};
    return juce::String (letterNames[note % 12]) + juce::String (note / 12 - 2);
}

const char* pitchClassName (int32_t value) noexcept
{
    return spanishNames[floorMod (value, 12)];
}

const char* keyTonicName (int32_t tonic, bool minor) noexcept
{
    const int32_t pc = floorMod (tonic, 12);
    if (pc == 1 && ! minor)
        return "Reb";
    if (pc == 8 && minor)
        return "Sol#";
    return spanishNames[pc];
}

const char* keyTonicWords (int32_t tonic, bool minor) noexcept
{
    static constexpr const char* words[12] = { "Do", "Re bemol", "Re", "Mi bemol", "Mi", "Fa",
                                               "Fa sostenido", "Sol", "La bemol", "La", "Si bemol", "Si" };
    const int32_t pc = floorMod (tonic, 12);
    if (pc == 1 && minor)
        return "Do sostenido";
    if (pc == 8 && minor)
        return "Sol sostenido";
    return words[pc];
}

int32_t keyTonicLetter (int32_t tonic, bool minor) noexcept
{
    // C, C#/Db, D, Eb, E, F, F#, G, Ab/G#, A, Bb, B
    static constexpr int32_t letters[12] = { 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6 };
    const int32_t pc = floorMod (tonic, 12);
    if (pc == 1 && minor)
        return 0;
    if (pc == 8 && minor)
        return 4;
    return letters[pc];
}

int32_t keySignatureSharps (int32_t tonic, bool minor) noexcept
{
    const auto pc = static_cast<size_t> (floorMod (tonic, 12));
    return minor ? minorSignatures[pc] : majorSignatures[pc];
}
