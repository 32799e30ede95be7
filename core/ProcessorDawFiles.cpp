// The DAW kit: the written guide, the REAPER script, the track map and the
// read-me, all from the export tracks, so they match the MIDI file track for
// track.

#include "core/MelvaneProcessor.h"

#include "core/StateLock.h"
#include "export/DawGuide.h"
#include "export/MidiExportFiles.h"
#include "export/ReaperScript.h"
#include "export/TextFileWriter.h"
#include "export/TrackMapCsv.h"
#include "language/Translation.h"

juce::String MelvaneProcessor::buildDawGuideText (const juce::String& title)
{
    // The tracks are built before the lock is taken, and only the layer flag is read under it. The
    // articulation text and the summary rows come from the same tracks, so they agree.
    const auto tracks = buildExportTracks();
    bool withLayers = false;
    {
        const StateLock lock (stateLock);
        withLayers = bounce.bounceCapa;
    }
    return buildDawGuide (describeBounceArticulations (title, tracks), buildExportSummaryRows (tracks), withLayers);
}

juce::Result MelvaneProcessor::writeDawGuide (const juce::File& file, const juce::String& title, FileWriteFailure* failure)
{
    // Written with CRLF line endings; on failure, the failure detail is filled when a pointer is
    // given.
    return writeTextFileCrLfChecked (file, buildDawGuideText (title), failure);
}

juce::File MelvaneProcessor::dawGuideFile()
{
    return getOutputFolder().getChildFile ("bounce.txt");
}

bool MelvaneProcessor::exportReaperKit (const juce::File& midiFile, juce::StringArray* problems)
{
    // Without the MIDI file nothing is written and the result is false.
    if (! midiFile.existsAsFile())
        return false;

    const auto tracks = buildExportTracks();
    juce::StringArray names;
    for (const auto& t : tracks)
        names.add (t.name);
    // With no export tracks, the script still gets one track name.
    if (names.isEmpty())
        names.add (tr ("Pista ") + "1");

    const auto folder = midiFile.getParentDirectory();
    // Failures are added to problems only when the caller passed a list; with nullptr they are
    // dropped.
    const auto report = [problems] (const juce::File& file, const juce::Result& written)
    {
        if (problems != nullptr)
            problems->add (tr ("No se ha podido escribir el archivo ") + describeWriteFailure (file, written));
    };

    const auto script = folder.getChildFile ("orchestra_reaper.lua");
    // Only a failure to write the script makes the result false. The map and read-me failures
    // below are reported but still return true.
    if (const auto written = writeTextFileCrLfChecked (script, buildReaperScript (midiFile.getFullPathName(), names));
        written.failed())
    {
        report (script, written);
        return false;
    }

    const auto map = folder.getChildFile ("daw_map.csv");
    if (const auto written = writeTextFileCrLfChecked (map, buildTrackMapCsv (tracks, partKeyNotesTexts())); written.failed())
        report (map, written);
    const auto readMe = folder.getChildFile ("LEEME.txt");
    if (const auto written = writeTextFileCrLfChecked (readMe, buildDawReadMe (dawBuildStamp, mostTracksPerPart (tracks)));
        written.failed())
        report (readMe, written);
    return true;
}
