# Shapes in a class hierarchy: super().__init__ chains, class and static
# methods, polymorphic calls, isinstance dispatch, decorators that wrap
# methods with *args/**kwargs, closures as counters, keyword calls.
import math

def counted(fn):
    calls = [0]
    def wrapper(*args, **kwargs):
        calls[0] += 1
        return fn(*args, **kwargs)
    wrapper.calls = calls
    return wrapper

def make_scaler(k):
    def scale(v):
        return v * k
    return scale

class Shape:
    count = 0
    def __init__(self, name, x=0.0, y=0.0):
        self.name = name
        self.x = x
        self.y = y
        Shape.count += 1
    def area(self):
        raise NotImplementedError
    def perimeter(self):
        raise NotImplementedError
    def moved(self, dx=0.0, dy=0.0):
        self.x += dx
        self.y += dy
        return self
    @classmethod
    def unit(cls):
        return cls(1.0)
    @staticmethod
    def norm(a, b):
        return math.sqrt(a * a + b * b)
    def describe(self):
        return '%s at (%.1f, %.1f) area %.2f' % (self.name, self.x, self.y, self.area())

class Circle(Shape):
    def __init__(self, r, x=0.0, y=0.0):
        super().__init__('circle', x, y)
        self.r = r
    def area(self):
        return math.pi * self.r * self.r
    def perimeter(self):
        return 2 * math.pi * self.r

class Rect(Shape):
    def __init__(self, w, h=None, x=0.0, y=0.0, name='rect'):
        super().__init__(name, x=x, y=y)
        self.w = w
        self.h = w if h is None else h
    def area(self):
        return self.w * self.h
    def perimeter(self):
        return 2 * (self.w + self.h)
    @property
    def diagonal(self):
        return Shape.norm(self.w, self.h)

class Square(Rect):
    def __init__(self, side, x=0.0, y=0.0):
        super().__init__(side, side, x, y, name='square')
    def perimeter(self):
        return 4 * self.w

class Triangle(Shape):
    def __init__(self, a, b, c, **where):
        super().__init__('triangle', **where)
        self.a, self.b, self.c = a, b, c
    def perimeter(self):
        return self.a + self.b + self.c
    @counted
    def area(self):
        s = self.perimeter() / 2
        return math.sqrt(max(s * (s - self.a) * (s - self.b) * (s - self.c), 0.0))

def classify(shape):
    if isinstance(shape, Square):
        return 'sq'
    if isinstance(shape, Rect):
        return 'rc'
    if isinstance(shape, (Circle, Triangle)):
        return 'ct'
    return '?'

def build(n):
    shapes = []
    seed = 99
    for i in range(n):
        seed = (seed * 1103515245 + 12345) & 0x7fffffff
        k = seed % 4
        size = 1.0 + (seed >> 8) % 100 / 10.0
        if k == 0:
            shapes.append(Circle(size, x=i * 0.5, y=-i * 0.25))
        elif k == 1:
            shapes.append(Rect(size, size / 2 + 1, i * 0.1))
        elif k == 2:
            shapes.append(Square(size, y=i * 0.3))
        else:
            shapes.append(Triangle(size, size * 0.8 + 1, size * 0.6 + 1, x=1.0, y=2.0))
    return shapes

def main():
    twice = make_scaler(2.0)
    half = make_scaler(0.5)
    total_area = 0.0
    total_per = 0.0
    kinds = {}
    diag = 0.0
    for rnd in range(6):
        shapes = build(6000)
        for s in shapes:
            total_area += s.area()
            total_per += twice(half(s.perimeter()))
            c = classify(s)
            kinds[c] = kinds.get(c, 0) + 1
            if isinstance(s, Rect):
                diag += s.diagonal
            s.moved(dx=1.0, dy=-1.0)
        units = [cls.unit() for cls in (Circle, Square)] + [Rect.unit()]
        total_area += sum(u.area() for u in units)
    text = [s.describe() for s in shapes[::500]]
    print(round(total_area, 4), round(total_per, 4), round(diag, 4))
    print(sorted(kinds.items()), Shape.count, Triangle.area.calls[0])
    for t in text[:4]:
        print(t)

main()
