#!/usr/bin/python3
"""Reads exported chorale files (style 0) back through mido and checks the
voice leading of all six voice pairs, section seams included.

    chorale_voice_pairs.py MANIFEST.json

The manifest lists, per file: path, label; "chorale": the track names of
soprano, alto, tenor and bass; "chords": [start, length, root, third, fifth,
seventh, seventh flag] as the harmonisation gave them; "seams": the ticks
where a section begins; "closing": the tick of the closing chord; and,
optionally, "watch": chord ticks whose voicings to report.

At every chord where all four voices strike a note, each voice moves from
the last note it struck before the chord to the note it sounds just after
the chord starts. A pair of voices moving the same way from a unison,
fifth or octave (compound intervals reduced) to one is a parallel. It is a
fault when an ordered voicing of the chord under the same soprano (bass on
root or fifth in 40..62, on the root for the closing chord; tenor on a
chord tone in 48..67; alto on one in 55..min(soprano, 74), in unison with
the soprano at most, below it for the closing chord) has no parallel in
any pair.

Prints one JSON object: "figures" (chords, parallels per pair, avoidable
ones per pair, at seams, files with one at a seam), "problems" (the avoidable ones, described) and
"voicings" (per label, each watched chord as the voices before it and at
it, soprano first: "B4/B3/G3/E3 -> D4/D4/A3/D3").
"""

import json
import sys

import mido

SAMPLE_DELAY = 40  # ticks after a chord start: past every humanised onset
PAIRS = ((0, 1), (0, 2), (0, 3), (1, 2), (1, 3), (2, 3))
PAIR_NAMES = ('S-A', 'S-T', 'S-B', 'A-T', 'A-B', 'T-B')
NAMES = ('C', 'C#', 'D', 'Eb', 'E', 'F', 'F#', 'G', 'Ab', 'A', 'Bb', 'B')


def note_name(pitch):
    return '%s%d' % (NAMES[pitch % 12], pitch // 12 - 1)


def read_tracks(path):
    """track name -> notes (start, end, pitch), in start order."""
    tracks = {}
    for source in mido.MidiFile(path).tracks:
        name, tick, open_notes, notes = None, 0, {}, []
        for msg in source:
            tick += msg.time
            if msg.type == 'track_name' and name is None:
                name = msg.name.encode('latin-1').decode('utf-8', 'replace')
            elif msg.type == 'note_on' and msg.velocity > 0:
                open_notes[(msg.channel, msg.note)] = tick
            elif msg.type in ('note_on', 'note_off'):
                start = open_notes.pop((msg.channel, msg.note), None)
                if start is not None:
                    notes.append((start, tick, msg.note))
        notes.sort()
        tracks[name or ''] = notes
    return tracks


def struck_near(notes, tick):
    return any(abs(start - tick) <= SAMPLE_DELAY for start, _, _ in notes)


def sounding(notes, tick):
    best = None
    for start, end, pitch in notes:
        if start > tick:
            break
        if end > tick and (best is None or start >= best[0]):
            best = (start, pitch)
    return None if best is None else best[1]


def last_struck_before(notes, tick):
    """The pitch of the last note struck before the tick, when it lasts to
    within an eighth of a 480-tick quarter of it (a voice that rested
    leads nothing)."""
    best = None
    for start, end, pitch in notes:
        if start >= tick:
            break
        best = pitch if end > tick - 240 else None
    return best


def perfect(x, y):
    return abs(x - y) % 12 in (0, 7)


def parallel(p, v, upper, lower):
    pu, pl, u, l = p[upper], p[lower], v[upper], v[lower]
    if pu == u or pl == l:
        return False
    return ((u > pu) == (l > pl)) and perfect(pu, pl) and perfect(u, l)


def parallel_pairs(p, v):
    return [k for k, (upper, lower) in enumerate(PAIRS) if parallel(p, v, upper, lower)]


def clean_voicing_exists(previous, soprano, tones, with_seventh, closing):
    chord = {tones[0], tones[1], tones[2]} | ({tones[3]} if with_seventh else set())
    basses = {tones[0]} if closing else {tones[0], tones[2]}
    for bass in range(40, 63):
        if bass % 12 not in basses:
            continue
        for tenor in range(max(48, bass + 1), 68):
            if tenor % 12 not in chord:
                continue
            for alto in range(max(55, tenor + 1), min(soprano - (1 if closing else 0), 74) + 1):
                if alto % 12 in chord and not parallel_pairs(previous, (soprano, alto, tenor, bass)):
                    return True
    return False


def voicing(before, now):
    return '%s -> %s' % ('/'.join(note_name(p) for p in before), '/'.join(note_name(p) for p in now))


def check(entry, figures, problems, voicings):
    tracks = read_tracks(entry['path'])
    names = entry['chorale']
    voices = [tracks.get(names[v], []) for v in ('soprano', 'alto', 'tenor', 'bass')]
    seams = set(entry['seams'])
    watch = set(entry.get('watch', []))
    seam_fault = False
    for start, length, root, third, fifth, seventh, flag in entry['chords']:
        if not all(struck_near(v, start) for v in voices):
            continue  # a voice rests here (a texture or a line-up thinned it)
        now = tuple(sounding(v, start + SAMPLE_DELAY) for v in voices)
        before = tuple(last_struck_before(v, start - SAMPLE_DELAY) for v in voices)
        if None in now or None in before:
            continue
        figures['chords'] += 1
        if start in watch:
            voicings.setdefault(entry['label'], []).append(voicing(before, now))
        seam = start in seams
        figures['seam chords'] += 1 if seam else 0
        found = parallel_pairs(before, now)
        for k in found:
            figures['parallels'][PAIR_NAMES[k]] += 1
        if not found:
            continue
        closing = start >= entry['closing']
        if clean_voicing_exists(before, now[0], (root, third, fifth, seventh), flag, closing):
            for k in found:
                figures['avoidable'][PAIR_NAMES[k]] += 1
            figures['avoidable at seams'] += 1 if seam else 0
            seam_fault = seam_fault or seam
            problems.append('%s @%d%s: %s (%s)' % (
                entry['label'], start, ' (seam)' if seam else '', voicing(before, now),
                ', '.join(PAIR_NAMES[k] for k in found)))
    figures['files with avoidable at seams'] += 1 if seam_fault else 0


def main():
    with open(sys.argv[1], encoding='utf-8') as f:
        manifest = json.load(f)
    figures = {'files': 0, 'chords': 0, 'seam chords': 0, 'avoidable at seams': 0, 'files with avoidable at seams': 0,
               'parallels': {n: 0 for n in PAIR_NAMES}, 'avoidable': {n: 0 for n in PAIR_NAMES}}
    problems = []
    voicings = {}
    for entry in manifest['files']:
        figures['files'] += 1
        check(entry, figures, problems, voicings)
    print(json.dumps({'figures': figures, 'problems': problems[:40], 'voicings': voicings}))


if __name__ == '__main__':
    main()
