#!/usr/bin/env python3
"""Checks a recording the emulator wrote: a 16-bit mono 48 000 Hz WAV file of the
given number of samples and, when a frequency is given, a tone at that pitch
(within 3 %, counted by its rising crossings of the mean level).

    check_wav.py FILE SAMPLES [HZ]

Prints what is wrong and exits 1; exits 0 when all holds."""
import struct
import sys
import wave


def fail(message):
    print(f"{sys.argv[1]}: {message}")
    sys.exit(1)


def main():
    path, count = sys.argv[1], int(sys.argv[2])
    try:
        with wave.open(path, "rb") as w:
            shape = (w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getcomptype())
            frames = w.getnframes()
            data = w.readframes(frames)
    except (OSError, wave.Error, EOFError) as error:
        fail(f"cannot read: {error}")
    if shape != (1, 2, 48000, "NONE"):
        fail(f"channels, sample bytes, rate, compression are {shape}, not (1, 2, 48000, 'NONE')")
    if frames != count or len(data) != 2 * count:
        fail(f"{frames} samples ({len(data)} bytes), not {count}")
    if len(sys.argv) > 3:
        want = float(sys.argv[3])
        samples = struct.unpack(f"<{count}h", data)
        if max(samples) - min(samples) < 100:
            fail("silent")
        mean = sum(samples) / count
        rising = sum(1 for a, b in zip(samples, samples[1:]) if a < mean <= b)
        hz = rising * 48000 / count
        if abs(hz - want) > want * 0.03:
            fail(f"sounds at {hz:.1f} Hz, not {want}")


main()
