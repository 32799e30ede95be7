// Fuzz target: the note list text ("notes") of the project document.
// A text that does not decode leaves the list as it was; one that does gives
// one note per 10 bytes, on the given part, and encodes back to itself.

#include "core/ProjectEncodings.h"
#include "textguard/TextGuard.h"

#include <algorithm>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto check = [] (bool condition) { if (! condition) std::abort(); };
    const auto* text = reinterpret_cast<const char*> (data);
    if (! textguard::isValidUtf8 (text, size))
        return 0;

    ScoreNote marker;
    marker.pitch = 61;
    marker.start = 5;
    marker.length = 7;
    marker.part = 3;
    marker.articulation = 2;
    const std::vector<ScoreNote> sentinel { marker };
    std::vector<ScoreNote> notes = sentinel;
    const auto encoded = juce::String::fromUTF8 (text, static_cast<int> (size));
    if (! decodeNoteList (encoded, notes, 9))
    {
        check (notes == sentinel);
        return 0;
    }

    juce::MemoryOutputStream bytes;
    check (juce::Base64::convertFromBase64 (bytes, encoded));
    check (bytes.getDataSize() == notes.size() * noteRecordBytes);
    for (const auto& n : notes)
        check (n.part == 9 && n.articulation == 0 && n.pitch >= 0 && n.pitch <= 255 && n.velocity >= 0 && n.velocity <= 255);

    // What the writer keeps (pitch and velocity to 127, starts and lengths
    // from 0) reads back unchanged.
    std::vector<ScoreNote> again;
    check (decodeNoteList (encodeNoteList (notes), again, 9) && again.size() == notes.size());
    for (size_t i = 0; i < notes.size(); ++i)
        check (again[i].pitch == std::min (notes[i].pitch, 127) && again[i].velocity == std::min (notes[i].velocity, 127)
               && again[i].start == std::max (notes[i].start, 0) && again[i].length == std::max (notes[i].length, 0));
    return 0;
}
