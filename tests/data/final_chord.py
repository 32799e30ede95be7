#!/usr/bin/python3
"""Reads MIDI files through the mido library and prints, for each, how it
ends: the key that sounds at its end (its last key signature) and the
lowest pitched note of its closing chord.

    final_chord.py FILE...

One line per file:
    NAME KEY LOWEST_PITCH_CLASS KEYS_AT_ONE_TICK
KEY is mido's key name ("Dm", "F#"); LOWEST_PITCH_CLASS is 0..11 for the
lowest pitched note that sounds halfway between the last note-on and the
last note-off (so notes of the bar before, which may end a few ticks late,
are not counted); percussion is a track named "Percus..." (the program's
drum tracks, whatever their channel) or, in a track with no name, channel
10, since the exports may give channel 10 to a pitched part when no drum
plays; KEYS_AT_ONE_TICK is the largest number of key
signatures the file states at one tick.
"""

import sys

import mido


def ending(path):
    song = mido.MidiFile(path)
    keys = []
    notes = []
    for track in song.tracks:
        now = 0
        sounding = {}
        name = None
        for message in track:
            now += message.time
            if message.type == 'track_name' and name is None:
                name = message.name
            if message.type == 'key_signature':
                keys.append((now, message.key))
            elif message.type == 'note_on' and message.velocity > 0:
                sounding.setdefault((message.channel, message.note), []).append(now)
            elif message.type in ('note_on', 'note_off'):
                started = sounding.get((message.channel, message.note))
                if started:
                    drums = name.lower().startswith('percus') if name else message.channel == 9
                    notes.append((started.pop(0), now, message.note, drums))
    pitched = [n for n in notes if not n[3]]
    if not pitched:
        return None, -1, 0
    last_start = max(n[0] for n in pitched)
    last_end = max(n[1] for n in pitched)
    middle = (last_start + last_end) // 2
    closing = [n for n in pitched if n[0] <= middle < n[1]]
    lowest = min(n[2] for n in closing) % 12 if closing else -1
    per_tick = {}
    for tick, _ in keys:
        per_tick[tick] = per_tick.get(tick, 0) + 1
    keys.sort(key=lambda k: k[0])
    return (keys[-1][1] if keys else 'C'), lowest, max(per_tick.values(), default=0)


def main():
    for path in sys.argv[1:]:
        key, lowest, most = ending(path)
        print('%s %s %d %d' % (path.rsplit('/', 1)[-1], key, lowest, most))


if __name__ == '__main__':
    main()
