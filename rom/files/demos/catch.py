# Catch the falling stars in the basket: left and right (or the joystick)
# move it; a key other than those ends the game.
import velka
from game import Sprite, stick, tick, centre, play, rnd, drain, LEFT, RIGHT

BASKET = 92   # a backslash-and-slash basket drawn as one character
STAR = 42


def main():
    velka.pen(1, 0)
    velka.cls()
    velka.scroll(False)
    velka.defchar(BASKET, [0, 0, 0x81, 0x81, 0x42, 0x42, 0x3C, 0])
    basket = Sprite(20, 23, BASKET)
    basket.show()
    stars = []
    caught = missed = 0
    drain()
    while missed < 10:
        bits = stick()
        k = velka.get()
        if k not in (0, 2, 4):
            break
        if bits & LEFT or k == 4:
            basket.move(basket.x - 1, 23)
        if bits & RIGHT or k == 2:
            basket.move(basket.x + 1, 23)
        if rnd(6) == 0:
            s = Sprite(rnd(40), 1, STAR)
            s.show()
            stars.append(s)
        for s in stars[:]:
            if s.y == 23:
                s.hide()
                stars.remove(s)
                if s.x == basket.x:
                    caught += 1
                    play("pick")
                else:
                    missed += 1
                    play("hit")
            else:
                s.move(s.x, s.y + 1)
        basket.show()
        centre(0, "CAUGHT %-4d MISSED %-4d" % (caught, missed))
        tick(80)
    play("lose")
    centre(12, "  GAME OVER  ")
    velka.resetchar(BASKET)
    velka.getkey()
