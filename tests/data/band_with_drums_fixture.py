#!/usr/bin/python3
"""Writes an ordinary band arrangement through the mido library (Debian's
python3-mido): a tune, a bass line and a drum track on MIDI channel 10 that
has more notes than any other track.

    band_with_drums_fixture.py FILE

The file (type 1, 480 ticks per quarter, 120 bpm):
    track 0 "Tune" (channel 1): a C major tune, 16 quarters over four bars,
        printed on standard output as its pitches separated by spaces
    track 1 "Bass" (channel 2): the roots C, F, G, C in whole notes
    track 2 "Drums" (channel 10): kick 35, snare 38, closed hi-hat 42 and
        open hi-hat 46 in eighths, 64 notes, whose note numbers lean to
        B, D, F# and A# as pitches
"""

import sys

import mido

TPQ = 480
TUNE = [60, 62, 64, 65, 67, 65, 64, 62, 64, 67, 72, 71, 69, 67, 62, 60]


def track_of(name, notes, channel):
    """notes: (tick, length, pitch) in ascending order of start."""
    events = []
    for tick, length, pitch in notes:
        events.append((tick, 1, mido.Message('note_on', note=pitch, velocity=90, channel=channel)))
        events.append((tick + length, 0, mido.Message('note_off', note=pitch, velocity=0, channel=channel)))
    events.sort(key=lambda e: (e[0], e[1]))
    track = mido.MidiTrack()
    track.append(mido.MetaMessage('track_name', name=name, time=0))
    now = 0
    for tick, _, message in events:
        track.append(message.copy(time=tick - now))
        now = tick
    return track


def main():
    song = mido.MidiFile(type=1, ticks_per_beat=TPQ)
    tune = [(i * TPQ, TPQ - 20, p) for i, p in enumerate(TUNE)]
    bass = [(bar * 4 * TPQ, 4 * TPQ - 20, p) for bar, p in enumerate([36, 41, 43, 36])]
    drums = []
    for eighth in range(32):
        tick = eighth * TPQ // 2
        drums.append((tick, TPQ // 4, 42 if eighth % 4 != 3 else 46))
        drums.append((tick, TPQ // 4, 35 if eighth % 4 == 0 else 38))
    song.tracks.append(track_of('Tune', tune, 0))
    song.tracks.append(track_of('Bass', bass, 1))
    song.tracks.append(track_of('Drums', drums, 9))
    song.save(sys.argv[1])
    print(' '.join(str(p) for p in TUNE))


if __name__ == '__main__':
    main()
