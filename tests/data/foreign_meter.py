#!/usr/bin/python3
"""A meter of another process, written from the block's published layout
only: it maps the shared-memory object and writes or reads a slot's words
at their byte offsets.

    foreign_meter.py claim NAME SLOT HEARTBEAT SERVED MEASURED LUFS [BAND0DB]
        takes slot SLOT (in use, heartbeat, codes, measured loudness; with
        BAND0DB, 31 band levels BAND0DB - k and bandsValid 1)
    foreign_meter.py command NAME SLOT
        prints commandSeq cmdGainDb cmdHighPassHz cmdBodyHz cmdBodyDb
        cmdBrightHz cmdBrightDb cmdEqOn
NAME is the POSIX shared-memory name ("/name"), found under /dev/shm.
"""

import mmap
import struct
import sys

BLOCK_BYTES = 26632
SLOT_BYTES = 208


def open_block(name):
    f = open('/dev/shm/' + name.lstrip('/'), 'r+b')
    return mmap.mmap(f.fileno(), BLOCK_BYTES)


def main():
    action, name, slot = sys.argv[1], sys.argv[2], int(sys.argv[3])
    block = open_block(name)
    if struct.unpack_from('<I', block, 0)[0] != 0x4D454433:
        sys.exit('no magic')
    base = 8 + SLOT_BYTES * slot
    if action == 'claim':
        heartbeat, served, measured, lufs = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6]), float(sys.argv[7])
        struct.pack_into('<I', block, base + 4, heartbeat)
        struct.pack_into('<i', block, base + 8, served)
        struct.pack_into('<i', block, base + 12, measured)
        struct.pack_into('<i', block, base + 16, 4)
        struct.pack_into('<f', block, base + 20, lufs)
        struct.pack_into('<f', block, base + 24, -30.0)
        struct.pack_into('<f', block, base + 28, 0.0)
        if len(sys.argv) > 8:
            top = float(sys.argv[8])
            for k in range(31):
                struct.pack_into('<f', block, base + 40 + 4 * k, top - k)
            struct.pack_into('<I', block, base + 164, 1)
        struct.pack_into('<I', block, base + 0, 1)
    elif action == 'command':
        seq = struct.unpack_from('<I', block, base + 32)[0]
        gain = struct.unpack_from('<f', block, base + 36)[0]
        eq = struct.unpack_from('<5f', block, base + 168)
        on = struct.unpack_from('<I', block, base + 188)[0]
        print(seq, repr(gain), ' '.join(repr(v) for v in eq), on)
    block.close()


if __name__ == '__main__':
    main()
