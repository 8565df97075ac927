# A rainbow over rolling hills: the sky darkens upwards through the palette
# banks of its rows, clouds drift by and the hills roll past with smooth
# sideways scrolling at two speeds, while balloons rise on the wind.
import velka
import math
import random
import gamemob

SKY = (0x2A5BC8, 0x4F86E0, 0x7EB0EE, 0xB4D8F6)  # colour 0 of banks 1, 2, 3, 0
BANK_ROWS = ((1, 0, 4), (2, 5, 10), (3, 11, 16), (0, 17, 24))  # bank, first row, last row
RAINBOW = (0xE02020, 0xF08018, 0xF0E020, 0x30B030, 0x2040E0, 0x5020A0, 0x9030C0)
FIRST_BAND = 2  # rainbow colours are 2..8 in every bank
WHITE, HILL, MEADOW = 1, 9, 10
GREENS = (0x3C9A32, 0x2A7424)
CLOUD_ROWS = (0, 4)  # rows 0..3
LAND_ROWS = (17, 8)  # rows 17..24
STRIP = 64  # the cloud strip repeats every 64 cells

BALLOON = (".....######.....", "...##########...", "..############..", ".##############.",
           ".##############.", "################", "################", ".##############.",
           ".##############.", "..############..", "...##########...", "....########....",
           ".....#....#.....", "......#..#......", "......####......", "......####......")


def set_palettes():
    for n, (bank, first, last) in enumerate(BANK_ROWS):
        velka.palette(bank, 0, SKY[n])
        velka.palette(bank, WHITE, 0xFFFFFF)
        for i, rgb in enumerate(RAINBOW):
            velka.palette(bank, FIRST_BAND + i, rgb)
        velka.palette(bank, HILL, GREENS[0])
        velka.palette(bank, MEADOW, GREENS[1])
        for row in range(first, last + 1):
            velka.rowbank(row, bank)


def cell(quads):
    # A block glyph and its two colours from four quadrant colours (top left,
    # top right, bottom left, bottom right): the commonest colour is the ink.
    counts = {}
    for c in quads:
        counts[c] = counts.get(c, 0) + 1
    order = sorted(counts, key=lambda c: -counts[c])
    ink = order[0]
    paper = order[1] if len(order) > 1 else 0
    if ink == 0 and len(order) > 1:
        ink, paper = paper, ink
    bits = 0
    for i, c in enumerate(quads):
        if c == ink:
            bits |= 1 << i
    return bits, ink, paper


def put(x, y, quads):
    bits, ink, paper = cell(quads)
    velka.pen(ink, paper)
    velka.fillcells(x, y, 1, bits)


def rainbow_colour(px, py):
    d = math.sqrt((px - 40) ** 2 + ((py - 34) * 1.1) ** 2)
    if 12 <= d < 26:
        return FIRST_BAND + int((26 - d) / 2)
    return 0


def draw_rainbow():
    for y in range(CLOUD_ROWS[1], LAND_ROWS[0]):
        for x in range(7, 33):
            quads = [rainbow_colour(2 * x + (i & 1), 2 * y + (i >> 1)) for i in range(4)]
            if max(quads):
                put(x, y, quads)


def cloud_strip():
    # One 64-cell strip of cloud glyphs, four rows, made of overlapping ovals.
    puffs = []
    for c in range(5):
        cx = c * 26 + random.randint(0, 10)
        for _ in range(3):
            puffs.append((cx + random.randint(-6, 6), random.randint(2, 5), random.randint(4, 8), random.randint(2, 3)))

    def cloudy(px, py):
        for cx, cy, rx, ry in puffs:
            dx = min(abs(px - cx), 2 * STRIP - abs(px - cx))
            if (dx / rx) ** 2 + ((py - cy) / ry) ** 2 <= 1:
                return WHITE
        return 0

    strip = []
    for x in range(STRIP):
        column = []
        for y in range(CLOUD_ROWS[1]):
            column.append(cell([cloudy(2 * x + (i & 1), 2 * y + (i >> 1)) for i in range(4)]))
        strip.append(column)
    return strip


def hill_height(w):
    # Height in block pixels (0..16) of the land at world column w.
    return min(16, int(14 + 2 * math.sin(w * 0.21) + 2 * math.sin(w * 0.07 + 1) + math.sin(w * 0.5)))


def draw_land_column(x, w):
    h = hill_height(w)
    top = 2 * LAND_ROWS[1] - h
    for r in range(LAND_ROWS[1]):
        upper = 2 * r >= top
        lower = 2 * r + 1 >= top
        ink = MEADOW if r >= 5 else HILL
        bits = (3 if upper else 0) | (12 if lower else 0)
        if bits == 15 and r >= 5 and (w * 7 + r) % 11 == 0:
            velka.pen(WHITE, ink)  # a flower in the meadow
            velka.fillcells(x, LAND_ROWS[0] + r, 1, 42)
            continue
        velka.pen(ink, 0)
        velka.fillcells(x, LAND_ROWS[0] + r, 1, bits)


def draw_cloud_column(x, column):
    for y, (bits, ink, paper) in enumerate(column):
        velka.pen(ink, paper)
        velka.fillcells(x, CLOUD_ROWS[0] + y, 1, bits)


def balloons():
    shape = gamemob.Shape(BALLOON)
    mobs = []
    for n, colour in enumerate((2, 4, 7)):
        mob = gamemob.Mob(n, shape, 60 + n * 100, 120 + n * 30, colour)
        mob.glide(-3 - n, -6 - 2 * n, gamemob.WRAP, gamemob.WRAP)
        mobs.append(mob)
    return mobs


def main():
    velka.columns(40)
    velka.scroll(False)
    velka.pen(1, 0)
    velka.cls()
    set_palettes()
    velka.bordercolour(0)
    draw_rainbow()
    strip = cloud_strip()
    for x in range(40):
        draw_cloud_column(x, strip[x % STRIP])
        draw_land_column(x, x)
    balloons()
    clouds, land = 0, 0  # pixels moved
    try:
        while velka.get() == 0:
            velka.waitvbl()
            land += 1
            if land % 8 == 0:
                velka.scrollxp(LAND_ROWS[0], LAND_ROWS[1], 0, -1)
                draw_land_column(39, 39 + land // 8)
            else:
                velka.scrollxp(LAND_ROWS[0], LAND_ROWS[1], -(land % 8))
            if land % 3 == 0:
                clouds += 1
                if clouds % 8 == 0:
                    velka.scrollxp(CLOUD_ROWS[0], CLOUD_ROWS[1], 0, -1)
                    draw_cloud_column(39, strip[(39 + clouds // 8) % STRIP])
                else:
                    velka.scrollxp(CLOUD_ROWS[0], CLOUD_ROWS[1], -(clouds % 8))
    finally:
        gamemob.all_off()
        velka.scrollxp(0, 25, 0)
