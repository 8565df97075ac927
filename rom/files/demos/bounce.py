# A ball bouncing round the screen, with a click at every wall.
import velka


def main():
    velka.pen(1, 6)
    velka.cls()
    x, y, dx, dy, r = 20, 10, 1, 1, 3
    while velka.get() == 0:
        velka.pcircle(x, y, r, r, 0, fill=True)
        x += dx
        y += dy
        if x <= r or x >= 79 - r:
            dx = -dx
            velka.sound(0, 880, 20)
        if y <= r or y >= 49 - r:
            dy = -dy
            velka.sound(1, 660, 20)
        velka.pcircle(x, y, r, r, 1, fill=True)
        velka.waitvbl()
        velka.waitvbl()
