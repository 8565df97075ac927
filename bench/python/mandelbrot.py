# Float-heavy numerical loops: a Mandelbrot set drawn in characters, a
# damped spring system stepped by semi-implicit Euler, and a trapezoid
# integral; plain float locals, small ints mixed in, unary minus and abs.
def mandelbrot(w, h, limit):
    rows = []
    total = 0
    for j in range(h):
        ci = 2.4 * j / h - 1.2
        row = []
        for i in range(w):
            cr = 3.2 * i / w - 2.2
            zr = zi = 0.0
            n = 0
            while n < limit:
                zr2 = zr * zr
                zi2 = zi * zi
                if zr2 + zi2 > 4.0:
                    break
                zi = 2 * zr * zi + ci
                zr = zr2 - zi2 + cr
                n += 1
            total += n
            row.append(' .:-=+*#%@'[n % 10] if n < limit else ' ')
        rows.append(''.join(row))
    return rows, total


def springs(n, steps, dt):
    pos = [float(i) + 0.1 * (i % 3) for i in range(n)]
    vel = [0.0] * n
    k, damp = 4.0, 0.02
    for s in range(steps):
        for i in range(1, n - 1):
            f = k * (pos[i - 1] - 2 * pos[i] + pos[i + 1]) - damp * vel[i]
            vel[i] += f * dt
        for i in range(n):
            pos[i] += vel[i] * dt
    energy = 0.0
    for i in range(n):
        energy += 0.5 * vel[i] * vel[i]
        if i:
            d = pos[i] - pos[i - 1] - 1
            energy += 0.5 * k * d * d
    return energy, max(abs(v) for v in vel), -min(-p for p in pos)


def integrate(f, a, b, n):
    h = (b - a) / n
    s = 0.5 * (f(a) + f(b))
    for i in range(1, n):
        s += f(a + i * h)
    return s * h


rows, total = mandelbrot(160, 80, 300)
print('\n'.join(rows[::6]))
print(total)
e, vmax, pmax = springs(80, 3000, 0.01)
print('%.6f %.6f %.6f' % (e, vmax, pmax))
print('%.9f' % integrate(lambda x: -x * x + abs(x - 1.5) + 3, -2.0, 2.0, 400000))
