# A spiral drawn by the turtle.
import velka
from turtle import Turtle


def main():
    velka.pen(1, 0)
    velka.cls()
    t = Turtle()
    step = 1
    for i in range(60):
        t.forward(step)
        t.left(89)
        step += 0.8
    while velka.get() == 0:
        velka.waitvbl()
