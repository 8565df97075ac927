# bytes/bytearray processing: checksums, encoding, hex, run-length coding.
def crc32(data):
    crc = 0xFFFFFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            if crc & 1:
                crc = (crc >> 1) ^ 0xEDB88320
            else:
                crc >>= 1
    return crc ^ 0xFFFFFFFF

def adler(data):
    a, b = 1, 0
    for x in data:
        a = (a + x) % 65521
        b = (b + a) % 65521
    return (b << 16) | a

def rle(data):
    out = bytearray()
    i = 0
    n = len(data)
    while i < n:
        j = i
        while j < n and j - i < 255 and data[j] == data[i]:
            j += 1
        out.append(j - i)
        out.append(data[i])
        i = j
    return bytes(out)

def xor_cipher(data, key):
    k = len(key)
    return bytes(b ^ key[i % k] for i, b in enumerate(data))

text = ("The quick brown fox jumps over the lazy dog. " * 60 + "aaaaabbbbbbcccccccdddd" * 20)
raw = text.encode("utf-8")
buf = bytearray(raw)
for i in range(0, len(buf), 7):
    buf[i] = (buf[i] + i) & 0xFF
print(hex(crc32(raw[:2000])), adler(raw), len(rle(raw)))
enc = xor_cipher(raw, b"secret")
print(enc[:16].hex(), xor_cipher(enc, b"secret") == raw)
h = 0
for rep in range(160):
    h ^= adler(buf)
    r = rle(bytes(buf))
    h = (h + len(r) + r[5]) & 0xFFFFFFFF
    s = bytes(buf).decode("latin-1")
    h = (h + len(s.encode("utf-8"))) & 0xFFFFFFFF
    h += raw.count(b"o") + raw.find(b"lazy", rep) + len(raw.split(b" "))
print(h, bytes.fromhex("deadbeef"), buf[:10])
