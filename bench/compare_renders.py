#!/usr/bin/python3
"""Compares two renders of the same notes (16-bit WAV files, as render_bench
writes them): for each channel, the level of their difference relative to the
first file's signal, in dB, and the largest sample difference. Two renders
that sound the same differ by less than -60 dB on both channels.
Usage: compare_renders.py REFERENCE.wav OTHER.wav (Debian's python3-numpy)."""
import sys
import wave

import numpy


def read(path):
    with wave.open(path) as w:
        frames = numpy.frombuffer(w.readframes(w.getnframes()), dtype='<i2').astype(numpy.float64)
        return frames.reshape(-1, w.getnchannels())


def main(reference_path, other_path):
    reference, other = read(reference_path), read(other_path)
    if reference.shape != other.shape:
        print('the files differ in length or channels: %s against %s' % (reference.shape, other.shape))
        return 1
    worst = -float('inf')
    for channel in range(reference.shape[1]):
        signal = numpy.sqrt(numpy.mean(reference[:, channel] ** 2))
        difference = numpy.sqrt(numpy.mean((other[:, channel] - reference[:, channel]) ** 2))
        level = 20 * numpy.log10(max(difference, 1e-12) / max(signal, 1e-12))
        worst = max(worst, level)
        print('channel %d: difference %.1f dB relative to the signal, largest sample difference %d'
              % (channel, level, numpy.max(numpy.abs(other[:, channel] - reference[:, channel]))))
    return 0 if worst < -60 else 1


if __name__ == '__main__':
    sys.exit(main(sys.argv[1], sys.argv[2]))
