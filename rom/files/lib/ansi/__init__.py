# ansi.show(path): shows a picture made of ANSI escape sequences in 80 columns
# with the PC font (code page 437) and the VGA colours, then waits for a key
# and gives the screen back. show(path, False) leaves the picture up; the
# caller gives the screen back with velka.reset_screen().
import velka

FONT = "/rom/lib/ansi/cp437.chr"

# The sixteen VGA colours in SGR order: black, red, green, brown, blue,
# magenta, cyan, grey, then the bright ones.
VGA = (0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA, 0x00AAAA, 0xAAAAAA,
       0x555555, 0xFF5555, 0x55FF55, 0xFFFF55, 0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF)

WIDTH = 80
ROWS = 25


class _Screen:
    def __init__(self):
        self.x = 0
        self.y = 0
        self.saved = (0, 0)
        self.fg = 7
        self.bg = 0
        self.bold = False
        self.blink = False
        self.rev = False
        self.run = None  # [x, y, ch, n, fg, bg] not yet written
        self.state = 0  # 0 text, 1 after ESC, 2 in a CSI sequence
        self.params = b""
        self.pen = None

    def colours(self):
        fg = self.fg + (8 if self.bold and self.fg < 8 else 0)
        bg = self.bg + (8 if self.blink and self.bg < 8 else 0)
        return (bg, fg) if self.rev else (fg, bg)

    def flush(self):
        r = self.run
        if r is None:
            return
        self.run = None
        if self.pen != (r[4], r[5]):
            self.pen = (r[4], r[5])
            velka.pen(r[4], r[5])
        velka.fillcells(r[0], r[1], r[3], r[2])

    def fill(self, x, y, n, ch=32):
        if n <= 0:
            return
        self.flush()
        fg, bg = self.colours()
        self.run = [x, y, ch, n, fg, bg]
        self.flush()

    def scroll(self):
        self.flush()
        velka.moveblock(0, 1, 0, 0, WIDTH, ROWS - 1)
        self.fill(0, ROWS - 1, WIDTH)

    def newline(self):
        self.x = 0
        if self.y == ROWS - 1:
            self.scroll()
        else:
            self.y += 1

    def put(self, ch):
        if self.x >= WIDTH:
            self.newline()
        fg, bg = self.colours()
        r = self.run
        if r is not None and r[2] == ch and r[4] == fg and r[5] == bg and r[1] == self.y and r[0] + r[3] == self.x:
            r[3] += 1
        else:
            self.flush()
            self.run = [self.x, self.y, ch, 1, fg, bg]
        self.x += 1

    def done(self):
        # Text printed next follows the picture, as it would on a terminal.
        self.flush()
        velka.locate(min(self.x, WIDTH - 1), self.y)

    def numbers(self):
        out = []
        for part in self.params.lstrip(b"?=").split(b";"):
            out.append(int(part) if part.isdigit() else 0)
        return out

    def sgr(self, codes):
        for p in codes:
            if p == 0:
                self.fg, self.bg = 7, 0
                self.bold = self.blink = self.rev = False
            elif p == 1:
                self.bold = True
            elif p == 5 or p == 6:
                self.blink = True
            elif p == 7:
                self.rev = True
            elif p == 22:
                self.bold = False
            elif p == 25:
                self.blink = False
            elif p == 27:
                self.rev = False
            elif 30 <= p <= 37:
                self.fg = p - 30
            elif p == 39:
                self.fg = 7
            elif 40 <= p <= 47:
                self.bg = p - 40
            elif p == 49:
                self.bg = 0
            elif 90 <= p <= 97:
                self.fg = p - 82
            elif 100 <= p <= 107:
                self.bg = p - 92

    def command(self, final):
        n = self.numbers()
        first = n[0] if n else 0
        step = max(first, 1)
        if final == 0x6D:  # m
            self.sgr(n if n else [0])
            return
        self.flush()
        if final == 0x48 or final == 0x66:  # H f
            row = first if first else 1
            col = n[1] if len(n) > 1 and n[1] else 1
            self.y = min(row, ROWS) - 1
            self.x = min(col, WIDTH) - 1
        elif final == 0x41:  # A
            self.y = max(self.y - step, 0)
        elif final == 0x42:  # B
            self.y = min(self.y + step, ROWS - 1)
        elif final == 0x43:  # C
            self.x = min(self.x + step, WIDTH - 1)
        elif final == 0x44:  # D
            self.x = max(min(self.x, WIDTH - 1) - step, 0)
        elif final == 0x4A:  # J
            if first == 2:
                self.fill(0, 0, WIDTH * ROWS)
                self.x = self.y = 0
            elif first == 1:
                self.fill(0, 0, self.y * WIDTH + min(self.x + 1, WIDTH))
            else:
                x = min(self.x, WIDTH)
                self.fill(x, self.y, (ROWS - self.y) * WIDTH - x)
        elif final == 0x4B:  # K
            x = min(self.x, WIDTH)
            if first == 2:
                self.fill(0, self.y, WIDTH)
            elif first == 1:
                self.fill(0, self.y, min(x + 1, WIDTH))
            else:
                self.fill(x, self.y, WIDTH - x)
        elif final == 0x73:  # s
            self.saved = (self.x, self.y)
        elif final == 0x75:  # u
            self.x, self.y = self.saved

    def feed(self, data):
        # False once the end-of-text mark (the start of a picture's record) is met.
        for b in data:
            if self.state == 2:
                if 0x40 <= b <= 0x7E:
                    self.state = 0
                    self.command(b)
                elif len(self.params) < 32:
                    self.params += bytes((b,))
            elif self.state == 1:
                if b == 0x5B:
                    self.state = 2
                    self.params = b""
                else:
                    self.state = 0
            elif b == 27:
                self.state = 1
            elif b == 0x1A:
                return False
            elif b == 13:
                self.x = 0
            elif b == 10:
                self.newline()
            elif b == 9:
                self.x = min((self.x // 8 + 1) * 8, WIDTH - 1)
            elif b == 8:
                self.x = max(min(self.x, WIDTH) - 1, 0)
            elif b < 32:
                self.put(32)
            else:
                self.put(b)
        return True


def _prepare():
    velka.columns(80)
    velka.cls()
    velka.loadc(FONT, 0, 128)
    for i in range(16):
        velka.palette(0, i, VGA[i])
    velka.pen(7, 0)
    velka.cls()


def draw(data):
    # Makes the screen ready and draws ANSI bytes on it.
    _prepare()
    screen = _Screen()
    screen.feed(data)
    screen.done()


def show(path, wait=True):
    f = open(path, "rb")  # a missing file leaves the screen as it was
    columns = velka.columns()
    finished = False
    try:
        _prepare()
        screen = _Screen()
        while True:
            piece = f.read(512)
            if not piece or not screen.feed(piece):
                break
        screen.done()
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
