# petscii.show(path): shows a PETSCII picture (the bytes a program of that
# family would print: colour codes, reverse on and off, cursor moves, clear
# and home, the case switch) on the 40-column screen, written from the
# graphics set with the PETSCII glyphs loaded into it, then waits for a key
# and gives the screen back. show(path, False) leaves the picture up; the
# caller gives the screen back with velka.reset_screen().
import velka

FONT = "/rom/lib/petscii/petscii.chr"

# The sixteen colours: black, white, red, cyan, purple, green, blue, yellow,
# orange, brown, pink, dark grey, grey, light green, light blue, light grey.
COLOURS = (0x000000, 0xFFFFFF, 0x8A3B32, 0x6FC3C8, 0x8C41A0, 0x5EA649, 0x3D34A4, 0xCAD77A,
           0x8C5628, 0x563F00, 0xBC6B63, 0x4F4F4F, 0x787878, 0x9EE58E, 0x786FDA, 0xA1A1A1)

# Print codes that pick a colour, and the colour they pick.
PEN_CODES = {0x90: 0, 0x05: 1, 0x1C: 2, 0x9F: 3, 0x9C: 4, 0x1E: 5, 0x1F: 6, 0x9E: 7,
             0x81: 8, 0x95: 9, 0x96: 10, 0x97: 11, 0x98: 12, 0x99: 13, 0x9A: 14, 0x9B: 15}

WIDTH = 40
ROWS = 25


def screen_code(b):
    # The glyph number within a set of a printable PETSCII byte, or None.
    if 0x20 <= b < 0x40:
        return b
    if 0x40 <= b < 0x60:
        return b - 0x40
    if 0x60 <= b < 0x80:
        return b - 0x20
    if 0xA0 <= b < 0xC0:
        return b - 0x40
    if 0xC0 <= b < 0xFF:
        return b - 0x80
    if b == 0xFF:
        return 0x5E
    return None


class _Screen:
    def __init__(self, background):
        self.x = 0
        self.y = 0
        self.fg = 1
        self.bg = background
        self.rev = False
        self.lower = False
        self.pen = None

    def set_pen(self, fg, bg):
        if self.pen != (fg, bg):
            self.pen = (fg, bg)
            velka.pen(fg, bg)

    def clear(self):
        self.set_pen(self.fg, self.bg)
        velka.fillcells(0, 0, WIDTH * ROWS, 32)
        self.x = self.y = 0

    def down(self):
        if self.y == ROWS - 1:
            velka.moveblock(0, 1, 0, 0, WIDTH, ROWS - 1)
            self.set_pen(self.fg, self.bg)
            velka.fillcells(0, ROWS - 1, WIDTH, 32)
        else:
            self.y += 1

    def put(self, code):
        if self.rev:
            self.set_pen(self.bg, self.fg)
        else:
            self.set_pen(self.fg, self.bg)
        velka.fillcells(self.x, self.y, 1, code + (128 if self.lower else 0))
        self.x += 1
        if self.x == WIDTH:
            self.x = 0
            self.down()

    def feed(self, data):
        for b in data:
            code = screen_code(b)
            if code is not None:
                self.put(code)
            elif b in PEN_CODES:
                self.fg = PEN_CODES[b]
            elif b == 0x0D or b == 0x8D:
                self.x = 0
                self.down()
                if b == 0x0D:
                    self.rev = False
            elif b == 0x12:
                self.rev = True
            elif b == 0x92:
                self.rev = False
            elif b == 0x93:
                self.clear()
            elif b == 0x13:
                self.x = self.y = 0
            elif b == 0x11:
                self.down()
            elif b == 0x91:
                self.y = max(self.y - 1, 0)
            elif b == 0x1D:
                self.x += 1
                if self.x == WIDTH:
                    self.x = 0
                    self.down()
            elif b == 0x9D:
                if self.x > 0:
                    self.x -= 1
                elif self.y > 0:
                    self.x = WIDTH - 1
                    self.y -= 1
            elif b == 0x0E:
                self.lower = True
            elif b == 0x8E:
                self.lower = False


def _prepare(background=0, border=0):
    velka.columns(40)
    velka.loadc(FONT, 1)
    for i in range(16):
        velka.palette(0, i, COLOURS[i])
    velka.bordercolour(border)
    velka.charset(1)
    screen = _Screen(background)
    screen.clear()
    return screen


def draw(data, background=0, border=0):
    # Makes the screen ready and draws PETSCII bytes on it.
    _prepare(background, border).feed(data)


def show(path, wait=True, background=0, border=0):
    f = open(path, "rb")  # a missing file leaves the screen as it was
    columns = velka.columns()
    finished = False
    try:
        screen = _prepare(background, border)
        while True:
            piece = f.read(512)
            if not piece:
                break
            screen.feed(piece)
        if wait:
            try:
                velka.getkey()
            except KeyboardInterrupt:
                pass
        finished = not wait
    finally:
        f.close()
        if not finished:
            velka.reset_screen()
            velka.columns(columns)
            velka.reset_screen()
