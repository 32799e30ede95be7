/*
 * Builds the texts of the DAW kit: a CSV track map with per-track note statistics and a translated
 * read-me. Every free text goes through csvField, which first neutralises spreadsheet formulas and
 * then applies CSV quoting. The statistics skip keyswitch notes, and mostTracksPerPart supplies
 * the tracks-per-part figure for the read-me.
 */
#include "export/TrackMapCsv.h"

#include "language/Translation.h"

#include <algorithm>
#include <map>

juce::String csvField (const juce::String& text)
{
    juce::String field = text;
    const auto first = field.isEmpty() ? 0 : field[0];
    // A lone "-" is exempt because it is the map's "none" marker, while "=SUM(A1)" becomes
    // "'=SUM(A1)". The apostrophe is added before quoting, so it ends up inside any quotes.
    if (field != "-" && (first == '=' || first == '+' || first == '-' || first == '@' || first == '\t' || first == '\r'))
        field = "'" + field;
    if (field.containsAnyOf (",\"\r\n"))
        field = "\"" + field.replace ("\"", "\"\"") + "\"";
    return field;
}

juce::String buildTrackMapCsv (const std::vector<ExportTrack>& tracks, const std::vector<juce::String>& keyNotes)
{
    juce::String csv = "track,name,part,channel,articulation,keyswitches,notes,vel_min,vel_avg,vel_max\n";
    if (tracks.empty())
    {
        // One empty track, on the first channel, with every field present.
        csv << "1," << csvField (tr ("Pista ") + "1") << ",,1," << csvField (tr ("largas")) << ",,0,0,0,0\n";
        return csv;
    }

    for (size_t j = 0; j < tracks.size(); ++j)
    {
        const auto& track = tracks[j];
        int64_t count = 0, sum = 0;
        int32_t low = 0, high = 0;
        const ScoreNote* firstCounted = nullptr;
        for (const auto& n : track.notes)
        {
            if (n.articulation == 0)
                continue; // a keyswitch
            // The first counted note sets both low and high, so their zero starting values never
            // enter the range.
            low = count == 0 ? n.velocity : std::min (low, n.velocity);
            high = count == 0 ? n.velocity : std::max (high, n.velocity);
            sum += n.velocity;
            ++count;
            if (firstCounted == nullptr)
                firstCounted = &n;
        }
        // A track that holds only keyswitches shows "-", which csvField leaves bare. Otherwise the
        // layer flag takes precedence over the short flag.
        const juce::String articulation = firstCounted == nullptr ? juce::String ("-")
                                        : track.isLayer ? tr ("capa")
                                        : track.isShort ? tr ("cortas")
                                                        : tr ("largas");
        // A part with no keyswitch text, or an index outside keyNotes, gives an empty field.
        const auto keys = track.part >= 0 && (size_t) track.part < keyNotes.size() ? keyNotes[(size_t) track.part] : juce::String();

        // Track, part and channel are written one-based. The average uses integer division:
        // velocities 60, 90 and 100 give 250 / 3 = 83.
        csv << (int) (j + 1) << "," << csvField (track.name) << "," << (track.part + 1) << "," << (track.channel + 1) << ","
            << csvField (articulation) << "," << csvField (keys) << "," << count << "," << low << ","
            << (count > 0 ? sum / count : 0) << "," << high << "\n";
    }
    return csv;
}

int mostTracksPerPart (const std::vector<ExportTrack>& tracks)
{
    // Tracks are counted per part index. The result starts at 1, so an empty list gives 1, and
    // parts 0, 0, 1 give 2.
    std::map<int, int> perPart;
    int most = 1;
    for (const auto& track : tracks)
        most = std::max (most, ++perPart[track.part]);
    return most;
}

juce::String buildDawReadMe (const juce::String& buildStamp, int tracksPerPart)
{
    juce::String text;
    text << tr ("MELVANE - Proyecto exportado\n\n");
    if (tracksPerPart <= 1)
        text << tr ("Archivos:\n  orquesta.mid (Tipo 1, una pista por parte)\n");
    else
        text << tr ("Archivos:\n  orquesta.mid (Tipo 1, hasta ") << tracksPerPart
             << tr (" pistas por parte; daw_map.csv dice de qué parte es cada una)\n");
    // Each line passes through tr except the menu path, which is written as it stands.
    text << tr ("  orchestra_reaper.lua (crea las pistas en Reaper)\n")
         << tr ("  daw_map.csv (pista, nombre, parte, canal, articulacion, keyswitches, notas y\n"
                "  velocidades de cada pista)\n\n")
         << "Reaper: Actions > Show action list > ReaScript > orchestra_reaper.lua\n"
         << tr ("  (crea las pistas con nombre e importa el MIDI)\n")
         << tr ("  ATENCION: el script BORRA todas las pistas del proyecto abierto en Reaper.\n"
                "  Ejecutalo en un proyecto nuevo y vacio.\n")
         << tr ("Cubase: File > Import > MIDI File > Import to Project (crea las pistas)\n")
         << tr ("  Los cambios de tempo van en el MIDI, pero Cubase los ignora al importar\n")
         << tr ("  o arrastrar a un proyecto abierto si esta marcada su preferencia\n")
         << tr ("  Preferencias > MIDI > Archivo MIDI > Ignorar eventos de la pista de\n")
         << tr ("  tempo al fusionar. Desmarcala, o importa el MIDI en un proyecto nuevo.\n")
         << tr ("Logic:   File > Import > MIDI File (crea las pistas)\n\n")
         << tr ("El MIDI va al lado de este LEEME, en la misma carpeta. Si mueves el\n")
         << tr ("script a otro sitio, vuelve a exportarlo: el script lleva dentro la\n")
         << tr ("ruta del MIDI, y si no coincide con el sitio donde esta el fichero,\n")
         << tr ("Reaper no inserta nada y no avisa.\n\n")
         << tr ("Despues pon Brisolde Orchestra en cada pista y elige en ella el sonido de\n"
                "la parte que le da daw_map.csv (columnas nombre y parte).\n\n")
         << tr ("Generado por: ") << buildStamp << "\n";
    return text;
}

juce::String defaultDawBuildStamp()
{
    // __DATE__ and __TIME__ are fixed when this file is compiled, so the stamp names the build,
    // not the export.
    return juce::String ("Melvane build ") + __DATE__ + " " + __TIME__ + " partes=36";
}
