# Particles: operator overloading on small vector objects, properties with
# setters, method calls, and particles ranked by their own __lt__.
import math

class V2:
    __slots__ = ('x', 'y')
    def __init__(self, x=0.0, y=0.0):
        self.x = x
        self.y = y
    def __add__(self, o):
        return V2(self.x + o.x, self.y + o.y)
    def __sub__(self, o):
        return V2(self.x - o.x, self.y - o.y)
    def __mul__(self, k):
        return V2(self.x * k, self.y * k)
    __rmul__ = __mul__
    def __truediv__(self, k):
        return V2(self.x / k, self.y / k)
    def __neg__(self):
        return V2(-self.x, -self.y)
    def __abs__(self):
        return math.sqrt(self.x * self.x + self.y * self.y)
    def __eq__(self, o):
        return isinstance(o, V2) and self.x == o.x and self.y == o.y
    def __iadd__(self, o):
        self.x += o.x
        self.y += o.y
        return self
    def dot(self, o):
        return self.x * o.x + self.y * o.y
    def __repr__(self):
        return 'V2(%.3f, %.3f)' % (self.x, self.y)

class Particle:
    def __init__(self, pos, vel, mass):
        self.pos = pos
        self.vel = vel
        self._mass = mass
        self.age = 0
    @property
    def mass(self):
        return self._mass
    @mass.setter
    def mass(self, m):
        self._mass = max(m, 0.1)
    @property
    def momentum(self):
        return self.vel * self._mass
    @property
    def energy(self):
        return 0.5 * self._mass * self.vel.dot(self.vel)
    def __lt__(self, other):
        return self.energy < other.energy
    def __eq__(self, other):
        return self is other
    def push(self, force, dt):
        self.vel += force * (dt / self._mass)
    def move(self, dt):
        self.pos = self.pos + self.vel * dt
        self.age += 1

class Field:
    def __init__(self, n):
        self.parts = []
        seed = 7
        for i in range(n):
            seed = (seed * 69069 + 1) % 4294967296
            a = (seed % 6283) / 1000.0
            r = 1.0 + (seed >> 16) % 50 / 10.0
            p = Particle(V2(r * math.cos(a), r * math.sin(a)), V2(-math.sin(a), math.cos(a)) * 0.5,
                         1.0 + i % 4)
            self.parts.append(p)
        self.centre = V2()
    def step(self, dt):
        for p in self.parts:
            d = self.centre - p.pos
            dist = abs(d)
            if dist < 0.2:
                dist = 0.2
            p.push(d * (p.mass / (dist * dist * dist)), dt)
            p.push(-p.vel * 0.01, dt)
            p.move(dt)
            if p.age % 50 == 0:
                p.mass = p.mass * 0.99
    def report(self):
        ranked = sorted(self.parts)
        total = V2()
        for p in self.parts:
            total += p.momentum
        e = sum(p.energy for p in self.parts)
        return ranked[0].energy, ranked[-1].energy, e, total

f = Field(300)
for k in range(6):
    for s in range(40):
        f.step(0.01)
    lo, hi, e, mom = f.report()
    print('%.6f %.6f %.6f %r' % (lo, hi, e, mom))
print(f.parts[0].pos == f.parts[0].pos, f.parts[0] == f.parts[1], max(f.parts).age)
print(sorted(f.parts)[len(f.parts) // 2].mass)
