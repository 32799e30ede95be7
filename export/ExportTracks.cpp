/*
 * Builds the tracks an export writes, part by part. Each note's articulation is resolved first:
 * automatic notes by their length in seconds, then snapped to the part's allowed codes. The notes
 * are then split into long and short lists, and addExportTrack turns each list into one
 * ExportTrack with an optional CC7 volume, keyswitch notes and the part's controller lanes.
 * visitExportTracks runs the loop over parts and hands each part's finished tracks to a callback
 * before building the next part; buildExportTrackList only collects them. The keyswitch technique
 * comes from the model's bar spans when the part has any, else from the note's articulation.
 */
#include "export/ExportTracks.h"

#include "engine/Arithmetic.h"
#include "engine/NoteNames.h"
#include "language/Translation.h"

#include <algorithm>
#include <cstdlib>

namespace
{
    // Lengths that separate the automatic articulations, in seconds.
    constexpr double staccatoBelowSeconds = 0.11;
    // The thresholds are tested in ascending order, so each one only catches notes that passed the
    // one before: a 0.3 s note fails 0.11 and 0.24 and becomes normal (1).
    constexpr double marcatoBelowSeconds = 0.24;
    constexpr double normalBelowSeconds = 0.7;

    // Crossing between long and short counts as this many codes of distance,
    // so an allowed code of the note's own class always wins.
    constexpr int32_t classCrossingPenalty = 100;

    // Every inserted keyswitch note gets this velocity, whatever the velocity of the note it
    // precedes.
    constexpr int32_t keyswitchVelocity = 100;

    // Drum parts run from firstPercussionPart up to, but not including, numParts. Their tracks get
    // no keyswitches and go on the percussion channel.
    bool isPercussionPart (int32_t part) noexcept { return part >= firstPercussionPart && part < numParts; }

    template <typename T>
    const T* entryOrNull (const std::vector<T>& list, int32_t index) noexcept
    {
        // Checks both bounds, so a negative index (technique 0 minus 1) or a list shorter than the
        // part count gives null instead of reading outside the vector.
        return index >= 0 && static_cast<size_t> (index) < list.size() ? &list[static_cast<size_t> (index)] : nullptr;
    }

    /** The bar that holds a tick, searching on from the previous note's bar
        (notes come in start order) and starting over at bar 0 when the tick
        lies before that bar. */
    int32_t barOfTick (const std::vector<int32_t>& barStarts, int32_t tick, int32_t& cursor) noexcept
    {
        // With no bar starts known, every note counts as bar 0.
        if (barStarts.empty())
            return 0;
        // Resets a cursor that is out of range or already past the tick; otherwise the search
        // resumes, so a pass over start-ordered notes walks the bars only once.
        if (cursor < 0 || static_cast<size_t> (cursor) >= barStarts.size() || barStarts[static_cast<size_t> (cursor)] > tick)
            cursor = 0;
        // With starts {0, 1920, 3840} and tick 2000 the cursor stops at 1; a tick before the first
        // start still yields 0.
        while (static_cast<size_t> (cursor) + 1 < barStarts.size() && barStarts[static_cast<size_t> (cursor) + 1] <= tick)
            ++cursor;
        return cursor;
    }

    /** Technique 1..5 forced on the part at a bar, or 0: the last span at or
        before the bar, in list order (spans are kept in ascending bars). */
    int32_t spanTechniqueAt (const std::vector<TechniqueSpan>& spans, int32_t bar) noexcept
    {
        int32_t technique = 0;
        for (const auto& span : spans)
        {
            // A later span with technique 0 clears the forced technique, and the caller then falls
            // back to the note's articulation.
            if (span.fromBar > bar)
                break;
            technique = span.technique;
        }
        return technique;
    }

    // Staccato and marcato map to the staccato key, legato and portamento to legato, and anything
    // else (0 included) to the long key.
    int32_t techniqueOfArticulation (int32_t code) noexcept
    {
        if (isShortArticulation (code))
            return techniqueStaccato;
        if (code == 3 || code == 6) // legato, portamento
            return techniqueLegato;
        return techniqueLong;
    }
}

int32_t resolveExportArticulation (const ScoreNote& note, int32_t allowedMask, const BounceModel& model)
{
    int32_t code = note.articulation;

    if (code == 0)
    {
        const double bpm = std::max (modelTempoAt (model, note.start), 1);
        // The tempo is floored at 1 bpm and ppq at 1, so neither divides by zero. At 120 bpm and
        // ppq 480, a 96-tick note lasts 96 / 480 * 60 / 120 = 0.1 s.
        const double seconds = note.length / static_cast<double> (std::max (model.ppq, 1)) * 60.0 / bpm;
        // 0.1 s is below 0.11, so that note becomes staccato (2); 0.5 s gives normal (1), and 0.7
        // s or more gives legato (3).
        code = seconds < staccatoBelowSeconds ? 2 : seconds < marcatoBelowSeconds ? 7 : seconds < normalBelowSeconds ? 1 : 3;
    }

    // Bit 0 is ignored, so a mask of 0 or of bit 0 alone keeps the resolved code unchanged.
    if ((allowedMask & 0xfe) == 0)
        return code;

    int32_t best = code;
    int32_t bestDistance = 0;
    bool found = false;
    for (int32_t c = 1; c <= 7; ++c)
    {
        if ((allowedMask & (1 << c)) == 0)
            continue;
        // For a normal note (1) with 3 and 7 allowed, 3 scores 2 and 7 scores 6 + 100 = 106, so 3
        // wins.
        const int32_t distance = std::abs (c - code)
                               + (isShortArticulation (c) != isShortArticulation (code) ? classCrossingPenalty : 0);
        // The strict less-than keeps the earlier, lower code when two distances tie.
        if (! found || distance < bestDistance)
        {
            best = c;
            bestDistance = distance;
            found = true;
        }
    }
    return best;
}

juce::String keyswitchCollisionWarning (int32_t keyswitchNote, const juce::String& trackName, int32_t lowestNote)
{
    return tr ("la keyswitch ") + noteName (keyswitchNote) + tr (" cae dentro del registro que escribe ") + trackName
         + tr (" (la nota más grave es ") + noteName (lowestNote) + tr ("): esa nota tocará la articulación equivocada");
}

void addExportTrack (const ExportTrackContext& context, std::vector<ScoreNote> notes, const juce::String& name,
                     bool isShort, bool isLayer)
{
    const BounceModel& model = *context.model;
    // The stable sort keeps notes with equal starts in their incoming order, which for a single
    // merged track puts long notes before short ones.
    std::stable_sort (notes.begin(), notes.end(), [] (const ScoreNote& a, const ScoreNote& b) { return a.start < b.start; });

    ExportTrack track;
    track.name = name;
    track.part = context.part;
    track.isShort = isShort;
    track.isLayer = isLayer;
    track.channel = context.channel;

    // The balance track code of this track decides its CC7 volume.
    const int32_t code = isLayer ? context.part + 2 * numParts
                                 : (isShort && model.bounceSplit ? context.part + numParts : context.part);
    // Codes from numParts are the short track of a split part, and codes from 2 * numParts are
    // layer tracks. A negative or missing entry writes no CC7; values above 127 are clamped.
    if (const auto* volume = entryOrNull (model.cc7Volumes, code); volume != nullptr && *volume >= 0)
        track.controllers.push_back ({ 0, 7, std::min (*volume, 127), 0 });

    // Stays 128 for an empty track, above any valid keyswitch note, so no collision warning can
    // fire.
    int32_t lowest = 128;
    for (const auto& n : notes)
        lowest = std::min (lowest, n.pitch);

    const auto* techniques = entryOrNull (model.bounceTechs, context.part);
    const auto* spans = entryOrNull (model.bounceSpans, context.part);
    // Starts at 0, which is no technique, so the first note with a usable key always gets a
    // keyswitch.
    int32_t currentTechnique = 0;
    int32_t barCursor = 0;

    // Room for a keyswitch in front of every note, the most this loop can add.
    track.notes.reserve (notes.size() * 2);
    for (const auto& note : notes)
    {
        // Drum notes pass through unchanged, with no keyswitches.
        if (context.percussion)
        {
            track.notes.push_back (note);
            continue;
        }

        int32_t technique = 0;
        if (isLayer)
            technique = techniqueStaccato;
        else
        {
            if (spans != nullptr && ! spans->empty())
                technique = spanTechniqueAt (*spans, barOfTick (model.barStarts, note.start, barCursor));
            if (technique <= 0)
                technique = techniqueOfArticulation (note.articulation);
        }

        // Technique t reads entry t - 1; a technique of 0 gives index -1 and so null.
        const TechniqueKey* key = techniques != nullptr ? entryOrNull (*techniques, technique - 1) : nullptr;
        if (key == nullptr || key->note < 0 || key->note > 127)
        {
            // Forgetting the current technique makes the next note that has a key get a fresh
            // keyswitch, even if it repeats the earlier technique.
            currentTechnique = 0;
            track.notes.push_back (note);
            continue;
        }

        // Tested for every note, so the same warning text is added once per note on this track.
        if (key->note >= lowest)
            track.warnings.add (keyswitchCollisionWarning (key->note, name, lowest));

        if (technique != currentTechnique)
        {
            // With lead 10 and length 20 the keyswitch starts 10 ticks early
            // and holds one tick into its note, which samplers need to latch.
            const int64_t start = note.start;
            const int64_t keyStart = std::max<int64_t> (0, start - context.keyswitchLead);
            // Near the start the lead is clipped: a note at tick 5 with lead 10 and length 20 gets
            // a keyswitch at 0 lasting min(6, 20) = 6 ticks, still one tick into the note.
            const int64_t length = std::max<int64_t> (1, std::min<int64_t> (start - keyStart + 1, context.keyswitchLength));

            ScoreNote keyswitch;
            keyswitch.pitch = key->note;
            // keyStart never exceeds the note's own start, so it fits back into 32 bits.
            keyswitch.start = static_cast<int32_t> (keyStart);
            keyswitch.length = static_cast<int32_t> (length);
            keyswitch.velocity = keyswitchVelocity;
            keyswitch.part = note.part;
            keyswitch.articulation = 0;
            track.notes.push_back (keyswitch);
            currentTechnique = technique;
        }
        track.notes.push_back (note);
    }

    // The lanes are appended after the CC7 event as given, without re-sorting.
    if (context.lanes != nullptr)
        track.controllers.insert (track.controllers.end(), context.lanes->begin(), context.lanes->end());

    context.output->push_back (std::move (track));
}

std::vector<ExportTrack> buildExportTrackList (const std::vector<std::vector<ScoreNote>>& parts,
                                               const juce::StringArray& names,
                                               const std::vector<std::vector<ControllerEvent>>& lanes,
                                               const BounceModel& model)
{
    std::vector<ExportTrack> tracks;
    visitExportTracks (parts, names, lanes, model, [&tracks] (ExportTrack&& track) { tracks.push_back (std::move (track)); });
    return tracks;
}

void visitExportTracks (const std::vector<std::vector<ScoreNote>>& parts, const juce::StringArray& names,
                        const std::vector<std::vector<ControllerEvent>>& lanes, const BounceModel& model,
                        const std::function<void (ExportTrack&&)>& visit)
{
    std::vector<ExportTrack> tracks;
    // assignChannels may return fewer entries than there are parts, so each part's channel is
    // looked up with a bounds check.
    const auto channels = assignChannels (parts);

    ExportTrackContext context;
    context.model = &model;
    // Lead and length are floored at 1 tick, so a model value of 0 still yields a keyswitch before
    // its note.
    context.keyswitchLead = std::max (1, model.bounceLead);
    context.keyswitchLength = std::max (1, model.bounceDur);
    context.output = &tracks;

    for (int32_t p = 0; p < static_cast<int32_t> (parts.size()); ++p)
    {
        // A part without a name is called "Pista " in translation plus its index.
        const juce::String baseName = p < names.size() ? names[p] : tr ("Pista ") + juce::String (p);
        const auto* channel = entryOrNull (channels, p);
        context.part = p;
        context.percussion = isPercussionPart (p);
        // A silent drum that the full orchestra still gives a track is on
        // the drums' channel too, ready for the notes a user writes there.
        context.channel = model.bounceOneChannel ? 0 : context.percussion ? percussionChannel : channel == nullptr ? 0 : *channel;
        context.lanes = entryOrNull (lanes, p);

        // A part with no mask entry gets 0, meaning every articulation is allowed.
        const auto* allowed = entryOrNull (model.bounceAllowed, p);
        std::vector<ScoreNote> longNotes, shortNotes;
        for (auto note : parts[static_cast<size_t> (p)])
        {
            note.articulation = static_cast<uint8_t> (resolveExportArticulation (note, allowed != nullptr ? *allowed : 0, model));
            (isShortArticulation (note.articulation) ? shortNotes : longNotes).push_back (note);
        }

        // A part that has no notes still gets tracks when the model asks for the full orchestra.
        if (longNotes.empty() && shortNotes.empty() && ! model.fullOrchestra)
            continue;

        // Only orchestral parts are split into long and short tracks or given a layer.
        const bool orchestral = p >= 0 && p < numOrchestralParts;
        if (! model.bounceSplit || ! orchestral)
        {
            auto all = longNotes;
            all.insert (all.end(), shortNotes.begin(), shortNotes.end());
            addExportTrack (context, std::move (all), baseName, false, false);
        }
        else
        {
            addExportTrack (context, longNotes, baseName + tr (" (largo)"), false, false);
            addExportTrack (context, shortNotes, baseName + tr (" (corto)"), true, false);
        }

        if (model.bounceCapa && orchestral)
        {
            std::vector<ScoreNote> layer;
            if (! model.layerNotes.empty())
            {
                // When the model supplies layer notes, they replace the computed ones; a part
                // beyond that list still gets a layer track, left empty.
                if (const auto* given = entryOrNull (model.layerNotes, p))
                    layer = *given;
            }
            else
            {
                auto all = longNotes;
                all.insert (all.end(), shortNotes.begin(), shortNotes.end());
                layer = buildLayerNotes (all, model);
            }
            addExportTrack (context, std::move (layer), baseName + tr (" (capa)"), true, true);
        }

        // Handed on part by part: a long piece's tracks are never all held at once.
        for (auto& track : tracks)
            visit (std::move (track));
        // context.output points at this vector, so clearing it after the hand-off starts the next
        // part with no tracks.
        tracks.clear();
    }
}
