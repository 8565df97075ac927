import struct, array, io, random
print(bytes(4), bytearray(3), (255).to_bytes(2, 'little'), struct.pack('3s2x', b'ab'), struct.calcsize('5i'))
a = array.array('i', [1, 2]) * 3
f = io.BytesIO()
f.seek(5)
f.write(b'!')
print(a, f.getvalue(), random.getrandbits(70) >= 0, 1 << 70, 'a b c'.split(None, 2**63 - 1))
print('x'.replace('', '-', 2**62), ','.join(str(i) for i in range(5)), 'ab' * 0)
