# Float vector maths in small classes: rays cast at spheres, shaded by a light.
import math

class Vec:
    def __init__(self, x, y, z):
        self.x = x
        self.y = y
        self.z = z
    def __add__(self, o):
        return Vec(self.x + o.x, self.y + o.y, self.z + o.z)
    def __sub__(self, o):
        return Vec(self.x - o.x, self.y - o.y, self.z - o.z)
    def __mul__(self, k):
        return Vec(self.x * k, self.y * k, self.z * k)
    def dot(self, o):
        return self.x * o.x + self.y * o.y + self.z * o.z
    def cross(self, o):
        return Vec(self.y * o.z - self.z * o.y, self.z * o.x - self.x * o.z, self.x * o.y - self.y * o.x)
    def length(self):
        return math.sqrt(self.dot(self))
    def norm(self):
        return self * (1.0 / self.length())

class Ray:
    def __init__(self, origin, direction):
        self.origin = origin
        self.direction = direction
    def at(self, t):
        return self.origin + self.direction * t

class Sphere:
    def __init__(self, centre, radius, shine):
        self.centre = centre
        self.radius = radius
        self.shine = shine
    def hit(self, ray):
        oc = ray.origin - self.centre
        b = oc.dot(ray.direction)
        c = oc.dot(oc) - self.radius * self.radius
        disc = b * b - c
        if disc < 0.0:
            return -1.0
        return -b - math.sqrt(disc)
    def normal(self, p):
        return (p - self.centre).norm()

class Scene:
    def __init__(self):
        self.spheres = [Sphere(Vec(0.0, 0.0, -3.0), 1.0, 0.8), Sphere(Vec(1.5, 0.5, -4.0), 0.7, 0.5),
                        Sphere(Vec(-1.2, -0.6, -2.5), 0.5, 0.9), Sphere(Vec(0.0, -101.0, -3.0), 100.0, 0.3)]
        self.light = Vec(-1.0, 2.0, 1.0).norm()
        self.eye = Vec(0.0, 0.0, 0.0)
    def trace(self, ray):
        best = 1e30
        hit = None
        for s in self.spheres:
            t = s.hit(ray)
            if 0.001 < t < best:
                best = t
                hit = s
        if hit is None:
            return 0.1
        p = ray.at(best)
        n = hit.normal(p)
        lum = n.dot(self.light)
        side = n.cross(self.light).length()
        return 0.1 + hit.shine * max(lum, 0.0) + 0.01 * side
    def render(self, w, h):
        total = 0.0
        for j in range(h):
            for i in range(w):
                d = Vec((i - w / 2) / w, (j - h / 2) / h, -1.0).norm()
                total += self.trace(Ray(self.eye, d))
        return total

print(round(Scene().render(320, 240), 6))
