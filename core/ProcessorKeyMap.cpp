// Saving the keyswitch, percussion and range settings to a key map file and
// loading one into the project.

#include "core/MelvaneProcessor.h"

#include "core/StateLock.h"
#include "export/KeyswitchMapFile.h"
#include "export/TextFileWriter.h"
#include "language/Translation.h"
#include "platform/FileKind.h"

#include <algorithm>

// The map text is built from a snapshot taken under the state lock, and the file is written only
// after the lock is released; the failure text is filled only when the write fails and a pointer
// was given.
bool MelvaneProcessor::saveKeyMapFile (const juce::File& file, juce::String* failure)
{
    std::string text;
    {
        const StateLock lock (stateLock);
        // The techniques are copied into nested vectors while the lock is held, so the writer
        // reads one stable snapshot.
        const std::vector<std::vector<TechniqueKey>> techniques (bounce.bounceTechs.begin(), bounce.bounceTechs.end());
        text = writeKeyswitchMap (techniques, percussionMap, bounce.bounceLead, bounce.bounceDur, bounce.rangos);
    }
    // The UTF-8 text is written with CRLF line endings.
    const auto written = writeTextFileCrLfChecked (file, juce::String::fromUTF8 (text.data(), (int) text.size()));
    if (written.failed() && failure != nullptr)
        *failure = describeWriteFailure (file, written);
    return written.wasOk();
}

KeyMapLoadResult MelvaneProcessor::loadKeyMapFile (const juce::File& file)
{
    // A missing path and a file that cannot be read give the same message.
    if (platform::fileKind (file) != platform::FileKind::regularFile)
        return { false, tr ("No se encuentra el fichero.") };
    // The size is checked before the whole file is loaded into memory.
    if (file.getSize() > maxKeyswitchMapBytes)
        return { false, tr ("El fichero pesa más de 1 MB: no es un mapa de teclas.") };

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return { false, tr ("No se encuentra el fichero.") };
    const auto text = keyswitchMapTextFromBytes (static_cast<const char*> (bytes.getData()), bytes.getSize());

    // The lock stays held from parsing to the last change, so the part count given to the reader
    // matches the lists the entries are applied to.
    const StateLock lock (stateLock);
    const auto map = readKeyswitchMap (text, (int32_t) bounce.bounceTechs.size());

    // Only the first unreadable line is quoted, after the count of unread lines; the note is
    // appended to both the refusal and the success message.
    juce::String errorNote;
    if (! map.errors.empty())
        errorNote << " " << (int) map.unreadLines << tr (" líneas no se entienden; la primera: ")
                  << juce::String::fromUTF8 (map.errors.front().c_str());

    // An empty map is refused before the undo step is pushed, so the history is left untouched.
    if (map.isEmpty())
        return { false, tr ("El fichero no trae keyswitches ni notas de percusión.") + errorNote };

    pushUndoStep (tr ("cargar mapa de teclas"), false);
    // Entries outside the current lists are skipped without notice: with three parts, an entry for
    // part 3 changes nothing.
    for (const auto& k : map.keyswitches)
        if (k.part >= 0 && (size_t) k.part < bounce.bounceTechs.size())
            if (auto& list = bounce.bounceTechs[(size_t) k.part]; k.technique >= 0 && (size_t) k.technique < list.size())
                list[(size_t) k.technique].note = k.note;

    if (! map.percussion.empty())
    {
        // The entries edit a copy, which setPercussionMap installs in a single call.
        PercussionMap updated = percussionMap;
        // The slot is drum * numStrokes + stroke, so with 4 strokes, drum 2 stroke 1 lands on slot
        // 9.
        for (const auto& e : map.percussion)
            if (e.drum >= 0 && e.drum < numDrums && e.stroke >= 0 && e.stroke < numStrokes)
                updated[(size_t) (e.drum * numStrokes + e.stroke)] = e.note;
        setPercussionMap (updated);
    }

    // Ranges are sized to numParts first, so every part index accepted below has a slot.
    bounce.rangos.resize ((size_t) numParts, PartRange {});
    for (const auto& r : map.ranges)
        if (r.part >= 0 && r.part < numParts)
            bounce.rangos[(size_t) r.part] = { r.low, r.high };

    // A lead or length of zero or less leaves the current value.
    if (map.lead > 0)
        bounce.bounceLead = map.lead;
    if (map.length > 0)
        bounce.bounceDur = map.length;

    // A "-" entry clears a keyswitch or a bound: it is read, but it sets nothing,
    // so the message counts only what the file gives a note.
    const auto keyswitchesSet = std::count_if (map.keyswitches.begin(), map.keyswitches.end(),
                                               [] (const KeyswitchEntry& k) { return k.note >= 0; });
    // A range counts as set when either bound has a note.
    const auto rangesSet = std::count_if (map.ranges.begin(), map.ranges.end(),
                                          [] (const RangeEntry& r) { return r.low >= 0 || r.high >= 0; });
    juce::String message;
    message << tr ("Mapa cargado: ") << (int) keyswitchesSet << tr (" keyswitches y ") << (int) map.percussion.size()
            << tr (" notas de percusión");
    if (rangesSet > 0)
        message << tr (" y ") << (int) rangesSet << tr (" rangos.");
    else
        message << ".";
    return { true, message + errorNote };
}
