#include "export/ExportSummary.h"

#include "engine/NoteNames.h"
#include "language/Translation.h"

const char* articulationWord (int32_t code) noexcept
{
    switch (code)
    {
        case 1: return "normal";
        case 2: return "staccato";
        case 3: return "legato";
        case 4: return "tremolo";
        case 5: return "vibrato";
        case 6: return "portamento";
        case 7: return "marcato";
        default: return "auto";
    }
}

std::vector<ExportSummaryRow> buildExportSummaryRows (const std::vector<ExportTrack>& tracks,
                                                      const std::vector<juce::String>& keyNotes)
{
    std::vector<ExportSummaryRow> rows;
    for (const auto& track : tracks)
    {
        int32_t lowPitch = 127, highPitch = 0, lowVelocity = 128, highVelocity = -1;
        int64_t velocitySum = 0;
        int32_t n = 0;
        juce::StringArray words;
        for (const auto& note : track.notes)
        {
            if (note.articulation == 0)
                continue; // a keyswitch
            ++n;
            lowPitch = std::min (lowPitch, note.pitch);
            highPitch = std::max (highPitch, note.pitch);
            lowVelocity = std::min (lowVelocity, note.velocity);
            highVelocity = std::max (highVelocity, note.velocity);
            velocitySum += note.velocity;
            words.addIfNotAlreadyThere (articulationWord (note.articulation));
        }

        ExportSummaryRow row;
        row.cells.push_back (track.name);
        row.cells.push_back (juce::String (track.part + 1));
        row.cells.push_back (juce::String (n));
        row.cells.push_back (n == 0 ? juce::String ("-") : noteName (lowPitch) + "-" + noteName (highPitch));
        row.cells.push_back (n == 0 ? juce::String ("0/0/0")
                                    : juce::String (lowVelocity) + "/" + juce::String (velocitySum / n) + "/"
                                          + juce::String (highVelocity));
        row.cells.push_back (n == 0 ? juce::String ("-") : words.size() == 1 ? words[0] : tr ("varias"));
        row.cells.push_back (juce::String (track.channel + 1));
        row.cells.push_back (track.part >= 0 && (size_t) track.part < keyNotes.size() ? keyNotes[(size_t) track.part]
                                                                                      : juce::String());
        row.warnings = track.warnings;
        rows.push_back (std::move (row));
    }
    return rows;
}

juce::String describeBounceArticulations (const juce::String& title, const std::vector<ExportTrack>& tracks,
                                          const BounceNotesSettings& settings)
{
    juce::String text;
    if (title.isNotEmpty())
        text << tr ("BOUNCE: ") << title << "\n";

    text << (int) tracks.size() << tr (" pistas")
         << tr (settings.bounceSplit ? " (divididas en largas y cortas)" : " (una por parte)");
    text << tr ("\nLas notas, como en Cubase: C3 = 60, C-2 = 0.\n");

    if (settings.bounceVibratoCC < 1)
        text << tr ("El vibrato no se exporta.\n");
    else
        text << tr ("El vibrato va en el CC") << settings.bounceVibratoCC << tr (" (CC1 dinamica, CC11 expresion).\n\n");

    if (settings.bounceBendRange < 1)
        text << tr ("La afinacion no se exporta.\n\n");
    else
        text << tr ("La afinacion va en el pitch bend, con un rango de +-") << settings.bounceBendRange
             << tr (" semitonos: pon el mismo en cada patch.\n\n");

    juce::StringArray exported, silent;
    for (int32_t drum = 0; drum < numDrums; ++drum)
    {
        bool sounds = false;
        for (const auto& track : tracks)
            sounds = sounds || (track.part == numOrchestralParts + drum && ! track.notes.empty());
        (sounds ? exported : silent).add (tr (percussionDrumName (drum)));
    }
    if (! exported.isEmpty())
        text << tr ("PERCUSION QUE SE EXPORTA: ") << exported.joinIntoString (", ") << "\n";
    if (! silent.isEmpty())
        text << tr ("Percusion muda en este genero: ") << silent.joinIntoString (", ") << "\n"
             << tr ("  (el genero elige el set; no es una pista vacia por error)\n");
    text << "\n";
    return text;
}

juce::String partKeyNotesText (int32_t part, const std::vector<std::vector<TechniqueKey>>& techniques,
                               const PercussionMap& percussionMap)
{
    juce::String text;
    if (part >= numOrchestralParts && part < numParts)
    {
        const auto drum = (size_t) (part - numOrchestralParts);
        for (int32_t s = 0; s < numStrokes; ++s)
            text << tr (percussionStrokeName (s)) << "=" << noteName (percussionMap[drum * numStrokes + (size_t) s]) << " ";
        return text;
    }
    if (part < 0 || (size_t) part >= techniques.size())
        return text;
    for (const auto& key : techniques[(size_t) part])
        if (key.note >= 0)
            text << key.name << "=" << noteName (key.note) << " ";
    return text;
}
