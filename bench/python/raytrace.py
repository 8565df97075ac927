# A small ray tracer: colours and points as little vector objects, so every
# operation makes a new one that dies at once, while the picture (a colour
# object per pixel) is kept until the end. Spheres and a checked floor,
# shadows and mirror bounces; prints a checksum of the picture.
import math


class V3:
    __slots__ = ('x', 'y', 'z')

    def __init__(self, x, y, z):
        self.x = x
        self.y = y
        self.z = z

    def __add__(self, o):
        return V3(self.x + o.x, self.y + o.y, self.z + o.z)

    def __sub__(self, o):
        return V3(self.x - o.x, self.y - o.y, self.z - o.z)

    def __mul__(self, k):
        return V3(self.x * k, self.y * k, self.z * k)

    __rmul__ = __mul__

    def __neg__(self):
        return V3(-self.x, -self.y, -self.z)

    def dot(self, o):
        return self.x * o.x + self.y * o.y + self.z * o.z

    def times(self, o):
        return V3(self.x * o.x, self.y * o.y, self.z * o.z)

    def unit(self):
        n = math.sqrt(self.dot(self))
        return V3(self.x / n, self.y / n, self.z / n)


BLACK = V3(0.0, 0.0, 0.0)


class Hit:
    def __init__(self, t, point, normal, thing):
        self.t = t
        self.point = point
        self.normal = normal
        self.thing = thing


class Ball:
    def __init__(self, centre, radius, colour, mirror):
        self.centre = centre
        self.r2 = radius * radius
        self.colour = colour
        self.mirror = mirror

    def intersect(self, origin, direction):
        oc = origin - self.centre
        b = oc.dot(direction)
        disc = b * b - oc.dot(oc) + self.r2
        if disc < 0.0:
            return None
        root = math.sqrt(disc)
        t = -b - root
        if t < 1e-4:
            t = -b + root
            if t < 1e-4:
                return None
        p = origin + direction * t
        return Hit(t, p, (p - self.centre).unit(), self)

    def colour_at(self, p):
        return self.colour


class Floor:
    mirror = 0.15

    def __init__(self, height):
        self.height = height
        self.up = V3(0.0, 1.0, 0.0)

    def intersect(self, origin, direction):
        if abs(direction.y) < 1e-9:
            return None
        t = (self.height - origin.y) / direction.y
        if t < 1e-4:
            return None
        return Hit(t, origin + direction * t, self.up, self)

    def colour_at(self, p):
        if (math.floor(p.x) + math.floor(p.z)) % 2:
            return V3(0.9, 0.9, 0.9)
        return V3(0.2, 0.2, 0.25)


class Scene:
    def __init__(self):
        self.things = [
            Ball(V3(0.0, 1.0, 5.0), 1.0, V3(0.9, 0.2, 0.2), 0.3),
            Ball(V3(-2.2, 0.7, 6.0), 0.7, V3(0.2, 0.8, 0.3), 0.1),
            Ball(V3(1.9, 0.6, 4.2), 0.6, V3(0.3, 0.4, 0.95), 0.6),
            Ball(V3(0.6, 0.3, 3.0), 0.3, V3(0.95, 0.85, 0.2), 0.0),
            Floor(0.0),
        ]
        self.lights = [(V3(-4.0, 6.0, 0.0), V3(0.8, 0.8, 0.75)), (V3(5.0, 4.0, 2.0), V3(0.3, 0.3, 0.4))]
        self.ambient = V3(0.08, 0.08, 0.1)

    def nearest(self, origin, direction):
        best = None
        for thing in self.things:
            h = thing.intersect(origin, direction)
            if h is not None and (best is None or h.t < best.t):
                best = h
        return best

    def shadowed(self, p, to_light, dist):
        for thing in self.things:
            h = thing.intersect(p, to_light)
            if h is not None and h.t < dist:
                return True
        return False

    def trace(self, origin, direction, depth):
        h = self.nearest(origin, direction)
        if h is None:
            return V3(0.5, 0.7, 1.0) * (0.5 + 0.5 * direction.y)
        base = h.thing.colour_at(h.point)
        colour = base.times(self.ambient)
        for pos, light in self.lights:
            d = pos - h.point
            dist = math.sqrt(d.dot(d))
            ld = d * (1.0 / dist)
            lam = h.normal.dot(ld)
            if lam > 0.0 and not self.shadowed(h.point, ld, dist):
                colour = colour + base.times(light) * lam
                half = (ld - direction).unit()
                spec = h.normal.dot(half)
                if spec > 0.0:
                    colour = colour + light * (spec ** 24)
        m = h.thing.mirror
        if m > 0.0 and depth < 3:
            r = direction - h.normal * (2.0 * direction.dot(h.normal))
            colour = colour * (1.0 - m) + self.trace(h.point, r, depth + 1) * m
        return colour


def clamp(c):
    v = int(c * 255.0)
    return 0 if v < 0 else 255 if v > 255 else v


def render(width, height):
    scene = Scene()
    eye = V3(0.0, 1.2, -1.0)
    picture = []
    for j in range(height):
        y = 1.0 - 2.0 * j / height
        row = []
        for i in range(width):
            x = (2.0 * i / width - 1.0) * width / height
            row.append(scene.trace(eye, V3(x, y - 0.2, 2.0).unit(), 0))
        picture.append(row)
    return picture


def checksum(picture):
    total = 0
    check = 0
    for row in picture:
        for c in row:
            r, g, b = clamp(c.x), clamp(c.y), clamp(c.z)
            total += r + g + b
            check = (check * 31 + r * 65536 + g * 256 + b) % 1000000007
    return total, check


print(*checksum(render(160, 120)))
