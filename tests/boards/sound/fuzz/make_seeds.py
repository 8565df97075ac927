#!/usr/bin/python3 -S
# Writes the fuzz targets' starting inputs: gzip members of each block kind
# and header field (gzip_fuzz_seeds/), and small VGM songs using each
# command kind, loops, old and new headers, and one packed (vgm_fuzz_seeds/).
# Run from this folder; the /rom songs are added to both by CMake.
import os, struct, zlib


def member(data, level, flags=0, extra=b''):
    c = zlib.compressobj(level, zlib.DEFLATED, -15)
    packed = c.compress(data) + c.flush()
    return bytes([0x1F, 0x8B, 8, flags, 0, 0, 0, 0, 0, 3]) + extra + packed + \
        struct.pack('<II', zlib.crc32(data), len(data))


def lcg(seed):
    while True:
        seed = (seed * 1664525 + 1013904223) & 0xFFFFFFFF
        yield seed >> 16


def vgm(commands, version=0x150, loop_at=None, loop_samples=0, samples=0, end_offset=True, feedback=9, width=16,
        flags=0):
    head = bytearray(0x40)
    head[0:4] = b'Vgm '
    body = bytes(commands)
    if end_offset:
        struct.pack_into('<I', head, 0x04, 0x40 + len(body) - 4)
    struct.pack_into('<III', head, 0x08, version, 3579545, 0)
    struct.pack_into('<I', head, 0x18, samples)
    if loop_at is not None:
        struct.pack_into('<II', head, 0x1C, 0x40 + loop_at - 0x1C, loop_samples)
    struct.pack_into('<HBB', head, 0x28, feedback, width, flags)
    if version >= 0x150:
        struct.pack_into('<I', head, 0x34, 0x40 - 0x34)
    return bytes(head) + body


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)


r = lcg(5)
text = bytes((i // 7) % 13 + (next(r) % 5 if next(r) % 4 == 0 else 0) for i in range(2000))
noise = bytes(next(r) & 0xFF for _ in range(400))


def geometric(most):  # each next value half as likely: long Huffman codes
    k = 0
    while k < most and next(r) & 1:
        k += 1
    return k


skewed = bytes(geometric(28) * 9 for _ in range(1500))
g = 'gzip_fuzz_seeds'
write(g, 'level9.gz', member(text, 9))
write(g, 'level1.gz', member(text, 1))
write(g, 'stored.gz', member(text[:600], 0))
write(g, 'noise.gz', member(noise, 6))
write(g, 'skewed.gz', member(skewed, 9))
write(g, 'tiny.gz', member(b'abc', 9))
write(g, 'empty.gz', member(b'', 9))
write(g, 'zeros.gz', member(bytes(3000), 9))
write(g, 'fields.gz', member(text[:300], 6, 2 | 4 | 8 | 16, b'\x03\x00abcs.vgm\x00hi\x00\x12\x34'))

tune = []
for i in range(40):
    tune += [0x50, 0x80 | (i * 5) % 16, 0x50, (i * 3) % 64, 0x50, 0x90 | i % 16]
    tune += [0x62] if i % 3 else [0x61, 0x10, 0x01]
tune += [0x66]
v = 'vgm_fuzz_seeds'
write(v, 'tune.vgm', vgm(tune, samples=40 * 735))
write(v, 'tune.vgz', member(vgm(tune, samples=40 * 735), 9))
looped = [0x50, 0x9F, 0x50, 0x8A, 0x50, 0x05, 0x61, 0x44, 0x01] + [0x50, 0x90, 0x7F, 0x70, 0x8F, 0x63, 0x66]
write(v, 'loop.vgm', vgm(looped, loop_at=9, loop_samples=16 + 1 + 882, samples=324 + 899))
kinds = [0x67, 0x66, 0x00, 0x05, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5,  # data block
         0xFE, 0x44, 0x03, 0xFF, 0x7F, 0xFE, 0x44, 0x08, 0x00, 0x02, 0xFE, 0x44, 0x00, 0x34, 0x12,
         0x30, 0x00, 0x4F, 0x00, 0x51, 0, 0, 0x94, 0, 0x90, 0, 0, 0, 0, 0x92, 0, 0, 0, 0, 0,
         0x93, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x68, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
         0xA0, 0, 0, 0xC0, 0, 0, 0, 0xE0, 0, 0, 0, 0, 0x80, 0x62, 0x66]
write(v, 'kinds.vgm', vgm(kinds, version=0x171, flags=1, samples=735))
write(v, 'old.vgm', vgm(tune, version=0x101, samples=40 * 735))
write(v, 'open.vgm', vgm(tune[:-1], end_offset=False, feedback=3, width=15, samples=40 * 735))
