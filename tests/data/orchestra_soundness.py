#!/usr/bin/python3
"""Reads exported orchestra files back through mido (Debian's python3-mido)
and checks what a teacher would mark in them.

    orchestra_soundness.py MANIFEST.json

The manifest (written by the test that generated the files) lists, per file:
path, label, style, ppq; "ranges": track name -> [lowest, highest] for the
pitched parts; "brass": the track names of the brass the style's ensemble
holds, "anyBrass" the names of all four brass parts, and "everyBrass" (each
of the ensemble's brass must sound in every loud section; in any case at
least one brass part must); "loud": [start, end) tick spans of the loud sections that
the brass must fill; and for the chorale "chorale": the track names of
soprano, alto, tenor, bass and guide and "chords": [start, length, root,
third, fifth, seventh, seventh flag] as the harmonisation gave them.

Checks, on the notes as the file holds them:
  range      no note of a track outside its part's range;
  overlap    no note-on of a pitch on a channel of a track while that pitch
             still sounds there;
  order      chorale voices bass < tenor < alto <= soprano at every chord
             where all four start a note;
  parallel   no outer-voice (soprano, bass) parallel fifth or octave that an
             ordered voicing of the chord under the same soprano avoids
             (bass on root or fifth in 40..62, tenor 48..67, alto 55..min(s-1, 74));
  seventh    no alto, tenor or bass on the chord's seventh without its flag;
  final      the closing chord: soprano = the guide's last note, bass on the
             tonic's root, every voice on the tonic triad, voices ordered;
  brass      brass sounding in every loud section.
Prints one JSON object: figures and the first violations of each kind.
"""

import json
import multiprocessing
import sys

import mido

SAMPLE_DELAY = 40  # ticks after a chord start: past every humanised onset


def read_tracks(path):
    """track name -> list of (start, end, pitch, channel); overlaps counted on the stream."""
    midi = mido.MidiFile(path)
    tracks = {}
    overlaps = []
    for source in midi.tracks:
        name = None
        tick = 0
        open_notes = {}
        notes = []
        for msg in source:
            tick += msg.time
            if msg.type == 'track_name' and name is None:
                name = msg.name.encode('latin-1').decode('utf-8', 'replace')
            elif msg.type == 'note_on' and msg.velocity > 0:
                key = (msg.channel, msg.note)
                if key in open_notes:
                    overlaps.append('%s: pitch %d struck again @%d while sounding since @%d'
                                    % (name, msg.note, tick, open_notes[key]))
                    start = open_notes.pop(key)
                    notes.append((start, tick, msg.note, msg.channel))
                open_notes[key] = tick
            elif msg.type in ('note_on', 'note_off'):
                key = (msg.channel, msg.note)
                if key in open_notes:
                    notes.append((open_notes.pop(key), tick, msg.note, msg.channel))
        for (channel, pitch), start in open_notes.items():
            notes.append((start, start, pitch, channel))
        notes.sort()
        tracks[name or ''] = notes
    return midi.ticks_per_beat, tracks, overlaps


def sounding(notes, tick):
    """Pitch of the latest-starting note holding the tick, or None."""
    best = None
    for start, end, pitch, _ in notes:
        if start > tick:
            break
        if end > tick and (best is None or start >= best[0]):
            best = (start, pitch)
    return None if best is None else best[1]


def starts_near(notes, tick, reach):
    return any(abs(start - tick) <= reach for start, _, _, _ in notes)


def perfect(upper, lower):
    return abs(upper - lower) % 12 in (0, 7)


def outer_parallel(prev, now):
    (ps, pb), (s, b) = prev, now
    if ps == s or pb == b:
        return False
    return ((s > ps) == (b > pb)) and perfect(ps, pb) and perfect(s, b)


def chord_tone(pitch, tones, with_seventh, root_or_fifth=False):
    pc = pitch % 12
    allowed = {tones[0], tones[2]} if root_or_fifth else {tones[0], tones[1], tones[2]}
    if with_seventh and not root_or_fifth:
        allowed.add(tones[3])
    return pc in allowed


def avoidable(soprano, tones, with_seventh, bass_ok):
    for bass in range(40, 63):
        if not chord_tone(bass, tones, with_seventh, True) or not bass_ok(bass):
            continue
        for tenor in range(max(48, bass + 1), 68):
            if not chord_tone(tenor, tones, with_seventh):
                continue
            for alto in range(max(55, tenor + 1), min(soprano - 1, 74) + 1):
                if chord_tone(alto, tones, with_seventh):
                    return True
    return False


def check_chorale(entry, tracks, figures, problems):
    names = entry['chorale']
    voices = [tracks.get(names[v], []) for v in ('soprano', 'alto', 'tenor', 'bass')]
    guide = tracks.get(names['guide'], [])
    chords = entry['chords']
    closing_start = guide[-1][0] - SAMPLE_DELAY if guide else None
    previous = None
    label = entry['label']
    for index, (start, length, root, third, fifth, seventh, flag) in enumerate(chords):
        tones = (root, third, fifth, seventh)
        if not all(starts_near(v, start, SAMPLE_DELAY) for v in voices):
            previous = None  # a voice rests here (a texture or a line-up thinned it)
            continue
        at = start + SAMPLE_DELAY
        s, a, t, b = [sounding(v, at) for v in voices]
        if None in (s, a, t, b):
            previous = None
            continue
        figures['chorale chords'] += 1
        if not (b < t < a <= s):
            figures['chorale disordered'] += 1
            problems['order'].append('%s @%d: S %d A %d T %d B %d' % (label, start, s, a, t, b))
        if not flag and any(p % 12 == seventh for p in (a, t, b)):
            figures['chorale unasked sevenths'] += 1
            problems['seventh'].append('%s @%d: seventh %d in A %d T %d B %d' % (label, start, seventh, a, t, b))
        # The closing bar stands in root position: there only a bass on the root may avoid.
        closing = closing_start is not None and start >= closing_start
        if previous is not None and outer_parallel(previous, (s, b)):
            figures['chorale outer parallels'] += 1

            def avoids(bass):
                return not outer_parallel(previous, (s, bass)) and (not closing or bass % 12 == root)

            if avoidable(s, tones, flag, avoids):
                figures['chorale avoidable parallels'] += 1
                problems['parallel'].append('%s @%d: S %d->%d B %d->%d' % (label, start, previous[0], s,
                                                                             previous[1], b))
        previous = (s, b)

    # The closing chord, where the guide's last note starts (the guide is never thinned).
    if not guide:
        return
    last = guide[-1][0]
    if not all(starts_near(v, last, SAMPLE_DELAY) for v in voices):
        return  # a texture thinned a voice's closing note away
    at = last + SAMPLE_DELAY
    s, a, t, b = [sounding(v, at) for v in voices]
    guide_last = guide[-1][2]
    root, third, fifth = entry['tonic'], entry['tonicThird'], entry['tonicFifth']
    figures['final chords'] += 1
    ok = (s == guide_last and b % 12 == root and b < t < a <= s
          and all(p % 12 in (root, third, fifth) for p in (s, a, t, b)))
    if not ok:
        figures['final chords wrong'] += 1
        problems['final'].append('%s: S %s A %s T %s B %s under guide %d, tonic %d' % (label, s, a, t, b, guide_last,
                                                                                       root))


def check_file(entry):
    figures = {k: 0 for k in ('files', 'notes', 'out of range', 'overlaps', 'chorale chords', 'chorale disordered',
                              'chorale outer parallels', 'chorale avoidable parallels', 'chorale unasked sevenths',
                              'final chords', 'final chords wrong', 'loud sections', 'loud sections without brass',
                              'brass parts missing in loud sections')}
    problems = {k: [] for k in ('range', 'overlap', 'order', 'parallel', 'seventh', 'final', 'brass')}
    figures['files'] = 1
    ppq, tracks, overlaps = read_tracks(entry['path'])
    if ppq != entry['ppq']:
        problems['range'].append('%s: division %d, expected %d' % (entry['label'], ppq, entry['ppq']))
    figures['overlaps'] = len(overlaps)
    problems['overlap'] += ['%s: %s' % (entry['label'], o) for o in overlaps]

    for name, notes in tracks.items():
        figures['notes'] += len(notes)
        if name not in entry['ranges']:
            continue
        low, high = entry['ranges'][name]
        for start, _, pitch, _ in notes:
            if pitch < low or pitch > high:
                figures['out of range'] += 1
                problems['range'].append('%s: %s pitch %d @%d outside %d..%d' % (entry['label'], name, pitch, start,
                                                                                 low, high))

    if 'chorale' in entry:
        check_chorale(entry, tracks, figures, problems)

    for start, end in entry['loud']:
        if not entry['brass']:
            break
        figures['loud sections'] += 1
        playing = [name for name in entry['anyBrass']
                   if any(start <= s < end for s, _, _, _ in tracks.get(name, []))]
        if not playing:
            figures['loud sections without brass'] += 1
            problems['brass'].append('%s: no brass in the loud section @%d..%d' % (entry['label'], start, end))
        missing = [n for n in entry['brass'] if n not in playing]
        if playing and entry['everyBrass'] and missing:
            figures['brass parts missing in loud sections'] += len(missing)
            problems['brass'].append('%s: %s silent in the loud section @%d..%d' % (entry['label'], ', '.join(missing),
                                                                                   start, end))
    return figures, problems


def main():
    with open(sys.argv[1], encoding='utf-8') as f:
        manifest = json.load(f)
    with multiprocessing.Pool(3) as pool:
        results = pool.map(check_file, manifest['files'])
    figures, problems = {}, {}
    for f, p in results:
        for k, v in f.items():
            figures[k] = figures.get(k, 0) + v
        for k, v in p.items():
            problems.setdefault(k, []).extend(v)
    json.dump({'figures': figures, 'problems': {k: v[:8] for k, v in problems.items()}}, sys.stdout, indent=1,
              ensure_ascii=False)
    sys.stdout.write('\n')


if __name__ == '__main__':
    main()
