# bytearray editing in place: patches, slices, inserts and deletes.
buf = bytearray(b"".join(b"record %05d;" % i for i in range(3000)))
t = 0
for rep in range(200):
    b = bytearray(buf)
    for i in range(0, len(b), 13):
        b[i] = (b[i] + 1) & 0xFF
    for i in range(0, 2000, 50):
        b[i:i + 4] = b"XYZW"
    for i in range(200):
        del b[i * 3:i * 3 + 2]
        b.insert(i * 5, 33)
    b.extend(b"END")
    b[0:0] = b"START"
    b.replace(b";", b",")
    k = b.find(b"record")
    t += len(b) + k + b.count(b"X") + sum(b[:64])
print(t, bytes(b[:40]))
