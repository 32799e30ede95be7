#pragma once

#include "export/ExportTracks.h"

#include <juce_core/juce_core.h>

#include <vector>

// The DAW kit's track map "daw_map.csv" and its read-me "LEEME.txt".
// Pure functions; message thread.

/** One CSV field: quoted when it holds a comma, a double quote or a line
    break (quotes doubled); a text that a spreadsheet would take as a
    formula (starting with "=", "+", "-", "@", a tab or a CR, other than the
    lone "-" that marks "none") gets a leading apostrophe first. */
juce::String csvField (const juce::String& text);

/** The track map: the header, then one line of ten fields per export track
    (keyswitch notes, articulation 0, are not counted); with no tracks a
    single line for one empty track. keyNotes gives each part's keyswitch
    text. In the interface language. */
juce::String buildTrackMapCsv (const std::vector<ExportTrack>& tracks, const std::vector<juce::String>& keyNotes);

/** The read-me of the kit, ending with "Generado por: " and the build
    stamp. tracksPerPart is the most tracks any part has in the MIDI file
    (a long/short split and a layer track give two or three): above one,
    the file list says so instead of one track per part. */
juce::String buildDawReadMe (const juce::String& buildStamp, int tracksPerPart = 1);

/** The most export tracks that any one part has; 1 when there are none. */
int mostTracksPerPart (const std::vector<ExportTrack>& tracks);

/** "Melvane build <date> <time> partes=36", from this build. */
juce::String defaultDawBuildStamp();
