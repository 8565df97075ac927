# Lists as work queues and buffers: append, extend, pop, insert, index,
# remove, slicing and slice assignment, comprehensions, enumerate, zip and
# range loops, and bytes/bytearray building.
check = 0
for rnd in range(25):
    data = [(i * 7919) % 1009 for i in range(20000)]
    evens = [x for x in data if x % 2 == 0]
    sq = [x * x for x in evens[:5000]]
    pairs = [(i, x) for i, x in enumerate(data) if x > 1000]
    check += len(evens) + sum(sq) % 99991 + len(pairs)
    stack = []
    for x in data:
        if x % 3 == 0 and stack:
            check += stack.pop()
        else:
            stack.append(x)
    check += len(stack)
    buf = []
    for i in range(0, 2000, 10):
        buf.extend(data[i:i + 10])
        buf.insert(0, i)
        if len(buf) > 300:
            del buf[:100]
    check += sum(buf) + buf.index(buf[-1]) + buf.count(0)
    window = data[:50]
    for i in range(50, 5000):
        window.pop(0)
        window.append(data[i])
        check += window[25]
    total = 0
    for a, b in zip(data, data[1:]):
        total += a - b if a > b else b - a
    check += total
    for i in range(len(data) - 1, 0, -500):
        check += data[i] - data[i - 1]
    rev = data[::-1]
    mid = rev[5000:15000:3]
    mid[10:20] = [0] * 5
    check += len(mid) + sum(mid) % 100003
    lst = list(range(300))
    for v in range(0, 300, 7):
        lst.remove(v)
    check += sum(lst) + (299 in lst) + lst.index(298)
    nested = [[i * j for j in range(30)] for i in range(200)]
    flat = [v for row in nested for v in row]
    check += sum(flat) % 1000003 + max(flat) + min(flat)
    ba = bytearray()
    for x in data[:8000]:
        ba.append(x & 0xff)
    ba.extend(b'end')
    bs = bytes(ba)
    check += sum(bs) + bs.count(b'\x00') + bs.find(b'end') + len(bs.hex())
    check += sum(ba[::5]) + ba[100] + len(bytes(range(256)) * 20)
    check %= 1000000007
print(check)
