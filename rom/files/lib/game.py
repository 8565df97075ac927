# Help for small games on the 40-column screen: character sprites, the
# joystick or cursor keys, frame pacing, text and six sound effects.
import velka
import random
import time

UP, DOWN, LEFT, RIGHT, FIRE = 1, 2, 4, 8, 16

# Sound effects as music strings on voice 2.
sfx = {
    "blip": "v2 t240 o6 c16",
    "pick": "v2 t240 o5 c16 e16 g16",
    "hit": "v2 t240 o3 c16 <g16",
    "boom": "v2 t200 o2 c8 <g8 <c4",
    "win": "v2 t180 o5 c8 e8 g8 >c4",
    "lose": "v2 t160 o4 g8 e8 c4",
}


def play(name):
    velka.play(sfx[name])


def rnd(n):
    return random.randint(0, n - 1)


def glyph(code, rows, gfx=False):
    (velka.defgfx if gfx else velka.defchar)(code, rows)
    return code


def _on_screen(x, y):
    return min(39, max(0, x)), min(24, max(0, y))


class Sprite:
    # A character that moves over the screen, putting back what it covered.
    def __init__(self, x, y, ch, fg=1):
        # It stays on the 40 x 25 screen from the start, as move() keeps it.
        (self.x, self.y), self.ch, self.fg = _on_screen(x, y), ch, fg
        self.under = None
        self.shown = False

    def show(self):
        if not self.shown:
            self.under = velka.charat(self.x, self.y)
            velka.plotchar(self.x, self.y, self.ch)
            self.shown = True

    def hide(self):
        if self.shown:
            velka.plotchar(self.x, self.y, self.under)
            self.shown = False

    def move(self, x, y):
        x, y = _on_screen(x, y)
        if (x, y) != (self.x, self.y):
            self.hide()
            self.x, self.y = x, y
        self.show()

    def touches(self, other):
        return self.x == other.x and self.y == other.y


def stick():
    # The joystick's bits, with the cursor keys held as the same directions.
    bits = velka.joy()
    for code, bit in ((1, UP), (3, DOWN), (4, LEFT), (2, RIGHT), (32, FIRE)):
        if velka.keydown(code):
            bits |= bit
    return bits


def drain():
    while velka.get():
        pass


def wait_key():
    # Unlike velka.getkey, shows no text cursor on the game's screen.
    drain()
    while True:
        k = velka.get()
        if k:
            return k
        time.sleep_ms(10)


_last = [0]


def tick(ms=50):
    # Paces a game loop: waits until ms have passed since the last tick.
    now = time.ticks_ms()
    left = ms - time.ticks_diff(now, _last[0])
    if 0 < left <= ms:
        time.sleep_ms(left)
    _last[0] = time.ticks_ms()


def text(x, y, s):
    velka.locate(x, y)
    print(s, end="")


def centre(y, s):
    text(max(0, (40 - len(s)) // 2), y, s)


# Hardware sprites.
from gamemob import Shape, Mob, hits
