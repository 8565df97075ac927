# Hardware sprites for games: a Shape is put into the video board's sprite
# memory once; a Mob is one of the 16 sprites showing a shape, moved, set
# gliding or animated by the board itself.
import velka
import struct

MEM_WRITE, DEFINE, MOVE, MOTION, ANIMATE, ENABLE = 0x79, 0x7A, 0x7B, 0x7D, 0x7E, 0x7F
STATE = 0x35
# Edge behaviours for glide(): the board keeps the sprite going, holds it at
# the edge, carries it round, or bounces it back.
FREE, CLAMP, WRAP, BOUNCE = 0, 1, 2, 3
SIZES = {16: (0, 16), 24: (1, 21), 32: (2, 32)}
_next_unit = [0]


class Shape:
    # rows: strings, '.' or ' ' transparent and anything else solid, 16, 24 or
    # 32 pixels wide (shorter rows are padded).
    def __init__(self, rows, width=16):
        if width not in SIZES:
            raise ValueError("width 16, 24 or 32")
        self.size, height = SIZES[width]
        data = bytearray()
        for r in range(height):
            row = rows[r] if r < len(rows) else ""
            bits = 0
            for x in range(width):
                bits <<= 1
                if x < len(row) and row[x] not in ". ":
                    bits |= 1
            for b in range(width // 8 - 1, -1, -1):
                data.append((bits >> (8 * b)) & 255)
        units = (len(data) + 63) // 64
        if _next_unit[0] + units > 512:
            _next_unit[0] = 0
        self.unit = _next_unit[0]
        _next_unit[0] += units
        address = self.unit * 64
        for at in range(0, len(data), 248):
            piece = data[at:at + 248]
            velka.sprite(MEM_WRITE, struct.pack("<HB", address + at, len(piece)) + piece)


class Mob:
    def __init__(self, number, shape, x=0, y=0, colour=1):
        self.number = number
        self.shape = shape
        self.x, self.y = x, y
        self.colour = colour
        self._define(1)

    def _define(self, flags):
        velka.sprite(DEFINE, struct.pack("<BBBhhHBBB", self.number, flags, self.shape.size, self.x, self.y,
                                         self.shape.unit, self.colour, 0, 0))

    def move(self, x, y):
        self.x, self.y = x, y
        velka.sprite(MOVE, struct.pack("<Bhh", self.number, x, y))

    def glide(self, vx, vy, x_edge=FREE, y_edge=FREE):
        # vx, vy in 1/16 pixel a frame
        velka.sprite(MOTION, struct.pack("<BhhB", self.number, vx, vy, x_edge | (y_edge << 2)))

    def stop(self):
        self.glide(0, 0)

    def animate(self, frames, stride=1, speed=8, once=False):
        velka.sprite(ANIMATE, struct.pack("<BBBBBBB", self.number, frames, stride, speed, 2 if once else 1, 255, 0))

    def off(self):
        velka.sprite(ENABLE, struct.pack("<IB", 1 << self.number, 0))

    def on(self):
        velka.sprite(ENABLE, struct.pack("<IB", 1 << self.number, 1))

    def shown(self):
        buf = bytearray(45)
        n, frame = velka.spriteread(STATE, bytes([self.number, 1]), buf)
        return n == 45 and bool(buf[0] & 1)


def hits():
    # Masks of the sprites hit by others, touching text, and signalling, since
    # last asked.
    return velka.spritepending()


def all_off():
    velka.sprite(ENABLE, struct.pack("<IB", 0xFFFF, 0))
