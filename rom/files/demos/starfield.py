# Stars drifting towards the viewer, in block pixels: near ones move faster
# and shine solid, far ones are dithered.
import velka
import random


def main():
    velka.pen(1, 0)
    velka.cls()
    stars = [[random.randint(0, 79), random.randint(0, 49), random.randint(1, 3)] for _ in range(40)]
    while velka.get() == 0:
        for s in stars:
            velka.pplot(s[0], s[1], 0)
            s[0] -= s[2]
            if s[0] < 0:
                s[0] = 79
                s[1] = random.randint(0, 49)
                s[2] = random.randint(1, 3)
            velka.pplot(s[0], s[1], 1 if s[2] == 3 else 2)
        velka.waitvbl()
