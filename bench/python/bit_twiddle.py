# Bit manipulation on ints: popcount three ways, Gray codes and back, bit
# reversal, lowest set bit tricks, bit_length, masks and shifts, subsets
# of a set as bitmasks, and a bitboard of a small board.
def popcount_loop(x):
    c = 0
    while x:
        x &= x - 1
        c += 1
    return c

def popcount_swar(x):
    x = x - ((x >> 1) & 0x55555555)
    x = (x & 0x33333333) + ((x >> 2) & 0x33333333)
    x = (x + (x >> 4)) & 0x0F0F0F0F
    return ((x * 0x01010101) & 0xFFFFFFFF) >> 24

def gray(n):
    return n ^ (n >> 1)

def ungray(g):
    n = 0
    while g:
        n ^= g
        g >>= 1
    return n

def reverse_bits(x, width=16):
    r = 0
    for _ in range(width):
        r = (r << 1) | (x & 1)
        x >>= 1
    return r

N = 60000
a = sum(popcount_loop(i) for i in range(N))
b = sum(popcount_swar(i) for i in range(N))
c = sum(bin(i).count('1') for i in range(N))
print(a, b, c)
print(all(ungray(gray(i)) == i for i in range(20000)), [gray(i) for i in range(10)])
print(sum(reverse_bits(i) for i in range(0, 65536, 7)))
low = 0
for i in range(1, 100000):
    low += (i & -i).bit_length()
print(low, (1 << 100).bit_length(), (-255).bit_length())
items = [3, 5, 9, 14, 20, 27, 33, 41, 50, 62, 71, 80, 95, 101, 110, 120]
target = 400
hits = 0
for mask in range(1 << 16):
    if mask & 0x5 == 0x5:
        continue
    s = 0
    m = mask
    i = 0
    while m:
        if m & 1:
            s += items[i]
        m >>= 1
        i += 1
    if s == target:
        hits += 1
print(hits)
board = 0
for sq in range(0, 64, 3):
    board |= 1 << sq
moves = 0
for sq in range(64):
    bit = 1 << sq
    if board & bit:
        east = (bit << 1) & 0xFEFEFEFEFEFEFEFE
        north = (bit << 8) & 0xFFFFFFFFFFFFFFFF
        moves += popcount_loop(east & ~board) + popcount_loop(north & ~board)
print(moves, hex(board), board.to_bytes(8, 'little').hex(), int.from_bytes(b'\x01\x02', 'big'))
