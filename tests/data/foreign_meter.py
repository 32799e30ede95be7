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
    foreign_meter.py remake NAME COUNT HEARTBEAT
        as a second host after a cleaner: removes the object's name, makes a
        new object of the earlier 26,632 bytes (mode 0600), stamps it and
        claims slots 0..COUNT-1 with that heartbeat
    foreign_meter.py seen NAME
        prints mainReadBeat (0 when the object has no such word)
NAME is the POSIX shared-memory name ("/name"), found under /dev/shm.
"""

import mmap
import os
import struct
import sys

BLOCK_BYTES = 26632
SLOT_BYTES = 208


def open_block(name):
    f = open('/dev/shm/' + name.lstrip('/'), 'r+b')
    return mmap.mmap(f.fileno(), BLOCK_BYTES)


def remake(name, count, heartbeat):
    path = '/dev/shm/' + name.lstrip('/')
    os.unlink(path)
    fd = os.open(path, os.O_RDWR | os.O_CREAT | os.O_EXCL, 0o600)
    os.ftruncate(fd, BLOCK_BYTES)
    block = mmap.mmap(fd, BLOCK_BYTES)
    os.close(fd)
    struct.pack_into('<I', block, 0, 0x4D454433)
    for slot in range(count):
        base = 8 + SLOT_BYTES * slot
        struct.pack_into('<I', block, base + 4, heartbeat)
        struct.pack_into('<i', block, base + 8, slot)
        struct.pack_into('<i', block, base + 12, -1)
        struct.pack_into('<f', block, base + 20, -1000.0)
        struct.pack_into('<f', block, base + 24, -200.0)
        struct.pack_into('<I', block, base + 0, 1)
    block.close()


def seen(name):
    with open('/dev/shm/' + name.lstrip('/'), 'rb') as f:
        words = f.read()
    print(struct.unpack_from('<I', words, BLOCK_BYTES)[0] if len(words) >= BLOCK_BYTES + 4 else 0)


def main():
    if sys.argv[1] == 'remake':
        remake(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
        return
    if sys.argv[1] == 'seen':
        seen(sys.argv[2])
        return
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
