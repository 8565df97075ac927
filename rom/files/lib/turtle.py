# Turtle graphics on the 80 x 50 block pixels. The turtle starts in the
# middle facing right; angles are in degrees, counter-clockwise.
import velka
import math


class Turtle:
    def __init__(self, x=40, y=25):
        self.x = float(x)
        self.y = float(y)
        self.heading = 0.0
        self.drawing = True
        self.ink = 1

    def forward(self, distance):
        a = math.radians(self.heading)
        self.goto(self.x + math.cos(a) * distance, self.y - math.sin(a) * distance)

    def back(self, distance):
        self.forward(-distance)

    def left(self, angle):
        self.heading = (self.heading + angle) % 360

    def right(self, angle):
        self.left(-angle)

    def setheading(self, angle):
        self.heading = angle % 360

    def goto(self, x, y):
        if self.drawing:
            velka.pline(int(round(self.x)), int(round(self.y)), int(round(x)), int(round(y)), self.ink)
        self.x = float(x)
        self.y = float(y)

    def home(self):
        self.goto(40, 25)
        self.heading = 0.0

    def penup(self):
        self.drawing = False

    def pendown(self):
        self.drawing = True

    def pen(self, value):
        # 1 solid, 2 dithered, 0 rubs out
        self.ink = value

    def circle(self, radius, extent=360, steps=None):
        if steps is None:
            steps = max(8, int(abs(radius) * 2))
        turn = extent / steps
        side = 2 * radius * math.sin(math.radians(turn / 2))
        self.left(turn / 2)
        for _ in range(steps):
            self.forward(side)
            self.left(turn)
        self.left(-turn / 2)

    def position(self):
        return (self.x, self.y)

    up = penup
    down = pendown
    fd = forward
    bk = back
    lt = left
    rt = right
