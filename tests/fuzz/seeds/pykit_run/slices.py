n = -2**63
l = list(range(10))
print(l[::3], l[-100:100:-2], l[n::2**63 - 1])
l[2:5] = 'abc'
del l[::4]
ba = bytearray(range(8))
ba[1:3] = b'xyz'
ba[::2] = bytes(len(ba[::2]))
r = range(-2**62, 2**62, 2**60)
print(l, ba, len(r), r[-1], 2**61 in r, list(reversed(r))[:2])
