#pragma once

#include "export/BounceModel.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

// The tracks an orchestration leaves for a DAW as: per part one track, or a
// long and a short track, plus a soft short layer track under the attacks;
// keyswitch notes in front of the notes that change technique; a MIDI channel
// per track. The MIDI writer, the DAW guide, the REAPER kit and the export
// view all build their tracks here, so they agree track for track. Message
// thread; plain functions of their inputs.

/** One track of an export. */
struct ExportTrack
{
    juce::String name;       ///< part name, plus " (largo)", " (corto)" or " (capa)"
    int32_t part = 0;        ///< 0..35
    bool isShort = false;    ///< the "(corto)" track and the layer track
    bool isLayer = false;
    std::vector<ScoreNote> notes;              ///< in start order, each keyswitch just before its note
    std::vector<ControllerEvent> controllers;  ///< optional CC7 at tick 0, then the part's lanes
    int32_t channel = 0;                       ///< MIDI channel index 0..15
    juce::StringArray warnings;                ///< keyswitch collisions, one per note that met one
};

/** Keyswitch techniques counted from 1: entry t - 1 of a part's technique list. */
constexpr int32_t techniqueLegato = 1;
constexpr int32_t techniqueLong = 2;
constexpr int32_t techniqueStaccato = 4;

/** True for the short articulation codes, 2 staccato and 7 marcato. */
constexpr bool isShortArticulation (int32_t code) noexcept { return code == 2 || code == 7; }

/** The General MIDI drum channel (shown as channel 10): every drum part's
    track is written on it, and no pitched part's. */
constexpr int32_t percussionChannel = 9;

/** Channel index per part number, from 0 to the highest part that has a note
    (at least one entry). Every drum (parts 24..35) takes channel index 9,
    which no pitched part ever gets; the lowest pitched part of each family
    (the timpani for the percussion family) gets a channel of its own; the
    other pitched parts take the free channels in order and, once the 15 are
    gone, share their family's. Part numbers outside 0..35 are not counted. */
std::vector<int32_t> assignChannels (const std::vector<std::vector<ScoreNote>>& noteLists);

/** The articulation code a note is exported with: an automatic note (0) by
    its length in seconds at the tempo of the model's map at its start
    (below 0.11 s staccato, below 0.24 s marcato, below 0.7 s normal, else
    legato); then, when allowedMask has any of bits 1..7, the nearest allowed
    code, crossing between the long and the short class only when nothing
    else is allowed (ties take the lower code). */
int32_t resolveExportArticulation (const ScoreNote& note, int32_t allowedMask, const BounceModel& model);

/** The notes of a part's layer track: a soft, short copy (articulation 2)
    of each long note that starts after a rest, carries an accent or follows
    a leap of 7 semitones or more, and of every long note in a fast run (4 or
    more onsets at most 0.2 s apart). */
std::vector<ScoreNote> buildLayerNotes (const std::vector<ScoreNote>& notes, const BounceModel& model);

/** What addExportTrack needs besides the notes of the one track. */
struct ExportTrackContext
{
    int32_t part = 0;
    const BounceModel* model = nullptr;
    int32_t channel = 0;
    bool percussion = false;
    int32_t keyswitchLead = 10;   ///< ticks, at least 1
    int32_t keyswitchLength = 20; ///< ticks, at least 1
    const std::vector<ControllerEvent>* lanes = nullptr; ///< the part's controller lanes, or null
    std::vector<ExportTrack>* output = nullptr;
};

/** Appends one track: the notes in start order with a keyswitch in front of
    every change of technique, the optional CC7 and the part's lanes. */
void addExportTrack (const ExportTrackContext& context, std::vector<ScoreNote> notes, const juce::String& name,
                     bool isShort, bool isLayer);

/** The export tracks of a set of parts (list index = part index), named from
    names (translate("Pista ") and the index beyond it), with the controller
    lanes per part. */
std::vector<ExportTrack> buildExportTrackList (const std::vector<std::vector<ScoreNote>>& parts,
                                               const juce::StringArray& names,
                                               const std::vector<std::vector<ControllerEvent>>& lanes,
                                               const BounceModel& model);

/** The tracks of buildExportTrackList, in the same order, each handed to
    visit as soon as its part is done. */
void visitExportTracks (const std::vector<std::vector<ScoreNote>>& parts, const juce::StringArray& names,
                        const std::vector<std::vector<ControllerEvent>>& lanes, const BounceModel& model,
                        const std::function<void (ExportTrack&&)>& visit);

/** The text of a keyswitch collision: keyswitch note k lies at or above the
    lowest note written on the track, so that written note would switch the
    articulation instead of sounding. */
juce::String keyswitchCollisionWarning (int32_t keyswitchNote, const juce::String& trackName, int32_t lowestNote);
