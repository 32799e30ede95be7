#!/usr/bin/python3
"""Reads MIDI files through the mido library and says, for each, where its
drums and its pitched parts play: a General MIDI player sounds channel 10
as a drum kit and every other channel as a pitched instrument.

    drum_channels.py FILE...

One line per file:
    NAME DRUM_TRACKS DRUM_NOTES DRUMS_OFF_10 PITCHED_ON_10 TEMPOS_AT_ONE_TICK
DRUM_TRACKS counts the tracks that hold drum notes; a drum track is one
whose name starts with "Percus" (the program's percussion parts, in either
language) and does not name the timpani. DRUM_NOTES counts their note-ons,
DRUMS_OFF_10 those of them on another channel than 10, PITCHED_ON_10 the
note-ons of every other track on channel 10; TEMPOS_AT_ONE_TICK is the
largest number of tempo events the file states at one tick.

    drum_channels.py --sound SOUNDFONT FOLDER WORD FILE

Writes FILE's conductor track and its first track whose name contains WORD
into FOLDER, renders that through FluidSynth with the sound font (no reverb,
no chorus, 44.1 kHz, stereo) and prints, for the left and the right channel,
the frequency of the spectrum's strongest bin above 20 Hz and the spectral
centroid, in Hz:
    NOTES LEFT_PEAK LEFT_CENTROID RIGHT_PEAK RIGHT_CENTROID
"""

import os
import subprocess
import sys
import wave

import mido


def track_name(track):
    for message in track:
        if message.type == 'track_name':
            return message.name.encode('latin-1').decode('utf-8', 'replace')
    return ''


def is_drum_track(name):
    lowered = name.lower()
    return lowered.startswith('percus') and 'timpani' not in lowered


def channels(path):
    song = mido.MidiFile(path)
    drum_tracks = drum_notes = drums_off = pitched_on = 0
    tempos = {}
    for track in song.tracks:
        drums = is_drum_track(track_name(track))
        notes = 0
        now = 0
        for message in track:
            now += message.time
            if message.type == 'set_tempo':
                tempos[now] = tempos.get(now, 0) + 1
            if message.type != 'note_on' or message.velocity == 0:
                continue
            notes += 1
            if drums and message.channel != 9:
                drums_off += 1
            elif not drums and message.channel == 9:
                pitched_on += 1
        if drums and notes > 0:
            drum_tracks += 1
            drum_notes += notes
    return drum_tracks, drum_notes, drums_off, pitched_on, max(tempos.values(), default=0)


def spectrum_figures(samples, rate):
    import numpy
    x = numpy.asarray(samples, dtype=numpy.float64)
    magnitude = numpy.abs(numpy.fft.rfft(x * numpy.hanning(len(x))))
    frequencies = numpy.fft.rfftfreq(len(x), 1.0 / rate)
    audible = frequencies > 20.0
    magnitude, frequencies = magnitude[audible], frequencies[audible]
    peak = frequencies[int(numpy.argmax(magnitude))]
    centroid = float(numpy.sum(frequencies * magnitude) / max(numpy.sum(magnitude), 1e-30))
    return peak, centroid


def sound(soundfont, folder, word, path):
    import numpy
    song = mido.MidiFile(path)
    chosen = next((t for t in song.tracks[1:] if word in track_name(t)), None)
    if chosen is None:
        print('0 0 0 0 0')
        return
    alone = mido.MidiFile(type=1, ticks_per_beat=song.ticks_per_beat)
    alone.tracks.append(song.tracks[0])
    alone.tracks.append(chosen)
    midi_path = os.path.join(folder, 'alone.mid')
    wav_path = os.path.join(folder, 'alone.wav')
    alone.save(midi_path)
    subprocess.run(['/usr/bin/fluidsynth', '-ni', '-R', '0', '-C', '0', '-g', '1', '-F', wav_path, '-r', '44100',
                    soundfont, midi_path], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with wave.open(wav_path, 'rb') as w:
        rate = w.getframerate()
        frames = w.readframes(w.getnframes())
        width, count = w.getsampwidth(), w.getnchannels()
    dtype = {2: numpy.int16, 4: numpy.int32}[width]
    data = numpy.frombuffer(frames, dtype=dtype).reshape(-1, count).astype(numpy.float64)
    notes = sum(1 for m in chosen if m.type == 'note_on' and m.velocity > 0)
    figures = []
    for c in range(2):
        figures.extend(spectrum_figures(data[:, c], rate))
    print('%d %.1f %.1f %.1f %.1f' % (notes, figures[0], figures[1], figures[2], figures[3]))


def main():
    if len(sys.argv) == 6 and sys.argv[1] == '--sound':
        sound(sys.argv[2], sys.argv[3], sys.argv[4], sys.argv[5])
        return
    for path in sys.argv[1:]:
        print('%s %d %d %d %d %d' % ((path.rsplit('/', 1)[-1],) + channels(path)))


if __name__ == '__main__':
    main()
