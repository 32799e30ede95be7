#!/usr/bin/python3
"""Reads MIDI files through the mido library and prints, for each, how it
ends: the key that sounds at its end (its last key signature) and its
closing chord as a listener hears it.

    final_chord.py [--tones [--added]] FILE...

One line per file:
    NAME KEY LOWEST_PITCH_CLASS KEYS_AT_ONE_TICK CLOSING_KEY OFF_TRIAD ROOT_NOT_LOWEST DRUM_CHANNEL_PITCHED
and, with --tones, MISSING after them; with --added too, LONE_TONES and
LONE_PARALLELS after those.
KEY is mido's key name ("Dm", "F#"); LOWEST_PITCH_CLASS is 0..11 for the
lowest pitched note that sounds halfway between the last note-on and the
last note-off (so notes of the bar before, which may end a few ticks late,
are not counted); percussion is a track named "Percus..." (the program's
drum tracks); KEYS_AT_ONE_TICK is the largest number of key signatures the
file states at one tick.

The closing chord is every pitched note sounding halfway as above (a tail
of the chord before, which phrasing lets overlap its first moments, is none
of it), heard from the latest of their starts, when all of them sound, to
the end of the last of them. Its root is the lowest of them; CLOSING_KEY is the chord as a key
name in mido's spelling of the file's own signature for it ("Bbm", "D"),
minor when it holds the root's minor third (an open fifth takes the last
signature's mode; the last signature's spelling when it names that key); OFF_TRIAD counts pitched notes
of the chord that are not on the root's triad; ROOT_NOT_LOWEST counts the
moments (its full sounding and each of its note-offs) at which its lowest
sounding note is not on the root, so a bass that lets go before the chord
ends shows.
DRUM_CHANNEL_PITCHED counts the notes of pitched tracks on MIDI channel 10,
which a General MIDI player sounds as drums.
MISSING counts the tones of the root's triad (root, third, fifth) that no
note of the closing chord sounds: an ending on bare octaves misses two.
LONE_TONES counts the third or fifth of the closing chord that a single
note sounds, struck with the chord (the tone an ending adds where its pads
all land on the tonic). LONE_PARALLELS counts the parallel fifths and octaves (compound
intervals reduced, a fifth to an octave too) that such a note's move into
the chord forms with the move of another track's note struck with the
chord (within the onset slack of its latest onset): each moves from
the pitch its track struck last before it, when that lasts to the chord (a
track that rested makes no move).
"""

import sys

import mido

# mido's key names for signatures of -7..7 accidentals (major, minor).
MAJOR = ['Cb', 'Gb', 'Db', 'Ab', 'Eb', 'Bb', 'F', 'C', 'G', 'D', 'A', 'E', 'B', 'F#', 'C#']
MINOR = ['Abm', 'Ebm', 'Bbm', 'Fm', 'Cm', 'Gm', 'Dm', 'Am', 'Em', 'Bm', 'F#m', 'C#m', 'G#m', 'D#m', 'A#m']
LETTERS = {'C': 0, 'D': 2, 'E': 4, 'F': 5, 'G': 7, 'A': 9, 'B': 11}


def key_pitch_class(name):
    pc = LETTERS[name[0]]
    for accidental in name[1:]:
        pc += {'#': 1, 'b': -1}.get(accidental, 0)
    return pc % 12, name.endswith('m')


def read_notes(path):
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
                    drums = (name or '').lower().startswith('percus')
                    notes.append((started.pop(0), now, message.note, drums, message.channel, name))
    return keys, notes


ONSET_SLACK = 40  # ticks: humanised onsets of one chord lie within this of each other


def pitch_before(notes, note):
    """The pitch the note's track sounded before the note was struck: its
    latest note struck earlier (by more than the onset slack) that lasts to
    within an eighth of a 480-tick quarter of the note's start; None for a
    track that rested."""
    best = None
    for n in notes:
        if n[5] == note[5] and n[0] < note[0] - ONSET_SLACK and (best is None or n[0] > best[0]):
            best = n
    return best[2] if best is not None and best[1] > note[0] - 240 else None


def perfect(x, y):
    return abs(x - y) % 12 in (0, 7)


def parallel(a, b, c, d):
    """Voices moving a -> b and c -> d the same way from a perfect interval to one."""
    if a == b or c == d:
        return False
    return ((b > a) == (d > c)) and perfect(a, c) and perfect(b, d)


def lone_tone_motion(pitched, closing, root, triad):
    """The closing chord's third or fifth sounded by one note alone, and the
    parallels its move forms with the moves of other tracks' notes struck
    with the chord (a note held into it from before made its move earlier)."""
    struck = max(n[0] for n in closing) - ONSET_SLACK
    sounding = closing
    closing = [n for n in closing if n[0] >= struck]
    lone = [n for n in closing if n[2] % 12 != root and n[2] % 12 in triad
            and sum(1 for m in sounding if m[2] % 12 == n[2] % 12) == 1]
    parallels = 0
    for n in lone:
        own = pitch_before(pitched, n)
        if own is None:
            continue
        for m in closing:
            other = pitch_before(pitched, m) if m[5] != n[5] else None
            if other is not None and parallel(own, n[2], other, m[2]):
                parallels += 1
    return len(lone), parallels


def ending(path):
    keys, notes = read_notes(path)
    pitched = [n for n in notes if not n[3]]
    drum_channel = sum(1 for n in pitched if n[4] == 9)
    per_tick = {}
    for tick, _ in keys:
        per_tick[tick] = per_tick.get(tick, 0) + 1
    keys.sort(key=lambda k: k[0])
    last_key = keys[-1][1] if keys else 'C'
    most = max(per_tick.values(), default=0)
    if not pitched:
        return last_key, -1, most, '-', 0, 0, drum_channel, 3, 0, 0

    last_start = max(n[0] for n in pitched)
    last_end = max(n[1] for n in pitched)
    middle = (last_start + last_end) // 2
    closing = [n for n in pitched if n[0] <= middle < n[1]]
    if not closing:
        return last_key, -1, most, '-', 0, 0, drum_channel, 3, 0, 0
    root = min(n[2] for n in closing) % 12
    minor = any((n[2] - root) % 12 == 3 for n in closing)
    if not minor and not any((n[2] - root) % 12 == 4 for n in closing):
        minor = key_pitch_class(last_key)[1]  # an open fifth: the mode the file states
    triad = {root, (root + (3 if minor else 4)) % 12, (root + 7) % 12}

    # The last signature's spelling when it names this key, else the first
    # spelling of at most six accidentals.
    if key_pitch_class(last_key) == (root, minor):
        closing_key = last_key
    else:
        closing_key = next(name for name in (MINOR if minor else MAJOR)[1:-1] if key_pitch_class(name) == (root, minor))

    off_triad = sum(1 for n in closing if n[2] % 12 not in triad)
    heard_from = max(n[0] for n in closing)
    moments = sorted({heard_from} | {n[1] for n in closing if n[1] < last_end})
    root_not_lowest = 0
    for moment in moments:
        sounding = [n[2] for n in closing if n[0] <= moment < n[1]]
        if min(sounding) % 12 != root:
            root_not_lowest += 1
    missing = len(triad - {n[2] % 12 for n in closing})
    lone, lone_parallels = lone_tone_motion(pitched, closing, root, triad)
    return last_key, root, most, closing_key, off_triad, root_not_lowest, drum_channel, missing, lone, lone_parallels


def main():
    paths = sys.argv[1:]
    tones = bool(paths) and paths[0] == '--tones'
    if tones:
        paths = paths[1:]
    added = tones and bool(paths) and paths[0] == '--added'
    if added:
        paths = paths[1:]
    for path in paths:
        key, lowest, most, closing_key, off_triad, not_lowest, drums, missing, lone, lone_parallels = ending(path)
        line = '%s %s %d %d %s %d %d %d' % (path.rsplit('/', 1)[-1], key, lowest, most, closing_key, off_triad,
                                            not_lowest, drums)
        print(line + (' %d' % missing if tones else '') + (' %d %d' % (lone, lone_parallels) if added else ''))


if __name__ == '__main__':
    main()
