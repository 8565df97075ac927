# Signal processing on array('d') and array('h'): a sampled waveform,
# moving-average and FIR filters, decimation, 16-bit quantisation with
# clipping, peak detection, and bytes round trips of the samples.
import math
from array import array
N = 40000
sig = array('d', (math.sin(2 * math.pi * 7 * i / N) + 0.3 * math.sin(2 * math.pi * 300 * i / N) for i in range(N)))
taps = array('d', [1 / 15.0] * 15)
out = array('d', [0.0] * N)
for i in range(len(taps), N):
    acc = 0.0
    for k in range(len(taps)):
        acc += taps[k] * sig[i - k]
    out[i] = acc
print(round(sum(out), 6), round(max(out), 6))
dec = out[::8]
print(len(dec), dec.typecode, round(dec[100], 6))
pcm = array('h')
clips = 0
for v in sig:
    s = int(v * 25000)
    if s > 32767:
        s = 32767
        clips += 1
    elif s < -32768:
        s = -32768
        clips += 1
    pcm.append(s)
print(len(pcm), clips, pcm[:5].tolist(), sum(pcm))
raw = pcm.tobytes()
back = array('h')
back.frombytes(raw)
print(len(raw), back == pcm, back[1000])
peaks = [i for i in range(1, N - 1) if out[i - 1] < out[i] >= out[i + 1] and out[i] > 0.9]
print(len(peaks), peaks[:3])
ints = array('i', range(100000))
print(sum(ints[::3]), ints.index(500), ints.count(7))
