# Keyword-argument calls and *args/**kwargs forwarding through wrappers.
def area(width, height=1, *, scale=1.0):
    return width * height * scale

def clamp(x, lo=0, hi=100):
    return lo if x < lo else hi if x > hi else x

def wrapper(*args, **kwargs):
    return area(*args, **kwargs)

def logged(fn):
    def inner(*a, **k):
        return fn(*a, **k)
    return inner

def point(x=0, y=0, z=0):
    return x + 2 * y + 3 * z

lclamp = logged(clamp)
t = 0.0
for i in range(120000):
    t += area(i, height=2)
    t += area(width=3, height=i % 7, scale=0.5)
    t += wrapper(i, 3, scale=2.0)
    t += lclamp(i % 150, hi=120)
    t += clamp(x=i % 130, lo=10)
    t += point(y=i % 5, z=1) + point(1, 2, z=3)
print(t)
