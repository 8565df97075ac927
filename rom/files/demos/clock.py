# An analogue clock with the time underneath, from the machine's clock.
import velka
import time
import math


def hand(angle, length, value):
    a = math.radians(90 - angle)
    x = 40 + int(round(math.cos(a) * length * 1.6))
    y = 24 - int(round(math.sin(a) * length))
    velka.pline(40, 24, x, y, value)


def main():
    velka.pen(1, 0)
    velka.cls()
    velka.pcircle(40, 24, 36, 23)
    for h in range(12):
        a = math.radians(h * 30)
        velka.pplot(40 + int(round(math.sin(a) * 33)), 24 - int(round(math.cos(a) * 21)), 2)
    shown = None
    while velka.get() == 0:
        t = time.localtime()
        if t[5] != shown:
            if shown is not None:
                for h in hands:
                    hand(h[0], h[1], 0)
            hands = ((t[3] % 12 * 30 + t[4] // 2, 11), (t[4] * 6, 17), (t[5] * 6, 19))
            for h in hands[:2]:
                hand(h[0], h[1], 1)
            hand(hands[2][0], hands[2][1], 2)
            velka.locate(16, 24)
            print("%02d:%02d:%02d" % (t[3], t[4], t[5]), end="")
            shown = t[5]
        time.sleep_ms(50)
