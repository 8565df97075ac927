# Objects, methods, properties and inheritance: a particle simulation.
class Vector:
    __slots__ = ('x', 'y')
    def __init__(self, x, y):
        self.x = x
        self.y = y
    def __add__(self, o):
        return Vector(self.x + o.x, self.y + o.y)
    def scale(self, k):
        return Vector(self.x * k, self.y * k)
    def length2(self):
        return self.x * self.x + self.y * self.y

class Entity:
    count = 0
    def __init__(self, pos, vel):
        self.pos = pos
        self.vel = vel
        Entity.count += 1
    def step(self, dt):
        self.pos = self.pos + self.vel.scale(dt)
    @property
    def energy(self):
        return 0.5 * self.vel.length2()

class Bouncer(Entity):
    def __init__(self, pos, vel, box):
        super().__init__(pos, vel)
        self.box = box
    def step(self, dt):
        Entity.step(self, dt)
        if self.pos.x < 0 or self.pos.x > self.box:
            self.vel = Vector(-self.vel.x, self.vel.y)
        if self.pos.y < 0 or self.pos.y > self.box:
            self.vel = Vector(self.vel.x, -self.vel.y)

class World:
    def __init__(self, n):
        self.things = []
        for i in range(n):
            p = Vector(i % 17, (i * 7) % 13)
            v = Vector((i % 5) - 2.0, (i % 3) - 1.0)
            if i % 2:
                self.things.append(Bouncer(p, v, 20))
            else:
                self.things.append(Entity(p, v))
    def run(self, steps):
        for s in range(steps):
            for t in self.things:
                t.step(0.1)
        return sum(t.energy for t in self.things)

w = World(200)
print(round(w.run(400), 6), Entity.count)
