# The stage of the bach demo: a keyboard whose keys light as they sound, and
# an audience that applauds at the end.
import velka
import time

G = 128
KEY_RIGHT, KEY_BOTH, KEY_LEFT, KEY_FLOOR = G + 14, G + 15, G + 16, G + 17
HEAD, ARMS_DOWN, HANDS_APART, HANDS_MEET = G + 18, G + 19, G + 20, G + 21
SPARKS = G + 30
KEY_ROW = 16
LOWEST = -14  # C2, the leftmost white key (diatonic steps, C4 = 0)
KEYS = 28
KEY_X = 6
AUDIENCE_ROW = 20
SEATS = 10
TOPS = (KEY_RIGHT, KEY_BOTH, KEY_LEFT, KEY_RIGHT, KEY_BOTH, KEY_BOTH, KEY_LEFT)  # C D E F G A B
LIT = 2


def draw_key(i, colour):
    velka.pen(0, colour)
    x = KEY_X + i
    velka.fillcells(x, KEY_ROW, 1, TOPS[i % 7])
    velka.fillcells(x, KEY_ROW + 1, 1, KEY_FLOOR)


def draw_keyboard():
    for i in range(KEYS):
        draw_key(i, 1)


def light(step, on):
    i = step - LOWEST
    if 0 <= i < KEYS:
        draw_key(i, LIT if on else 1)


def draw_audience(arms):
    for seat in range(SEATS):
        x = 1 + seat * 4 + (seat % 2)
        for r, lift in ((0, 0), (2, 1)):
            colour = 2 + (seat + r) % 6
            velka.pen(colour, 0)
            velka.fillcells(x + lift, AUDIENCE_ROW + r, 1, HEAD)
            body = arms if (seat + r) % 2 == 0 or arms == ARMS_DOWN else (HANDS_APART + HANDS_MEET - arms)
            velka.fillcells(x + lift, AUDIENCE_ROW + r + 1, 1, body)


def applaud(beats):
    # The audience claps, sparks flying over it, until a key or the beats end.
    for n in range(beats):
        draw_audience(HANDS_MEET if n % 2 else HANDS_APART)
        velka.pen(7, 0)
        for s in range(6):
            x = (n * 7 + s * 13) % 40
            velka.fillcells(x, AUDIENCE_ROW - 1, 1, SPARKS + (n + s) % 6)
        if n % 2:
            velka.sound(2, 60 + (n * 37) % 80, 30)
        time.sleep_ms(180)
        velka.fillcells(0, AUDIENCE_ROW - 1, 40, 32)
        if velka.get():
            return False
    draw_audience(ARMS_DOWN)
    return True
