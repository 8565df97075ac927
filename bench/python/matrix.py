# Matrix maths with lists of lists: products, transposes, Gaussian
# elimination with partial pivoting, and a power iteration.
def make(n, seed):
    rows = []
    for i in range(n):
        row = []
        for j in range(n):
            seed = (seed * 1103515245 + 12345) % 2147483648
            row.append((seed % 2000) / 1000.0 - 1.0 + (n if i == j else 0.0))
        rows.append(row)
    return rows

def transpose(a):
    return [list(col) for col in zip(*a)]

def matmul(a, b):
    bt = transpose(b)
    return [[sum(x * y for x, y in zip(row, col)) for col in bt] for row in a]

def matvec(a, v):
    return [sum(x * y for x, y in zip(row, v)) for row in a]

def solve(a, b):
    n = len(a)
    m = [row[:] + [b[i]] for i, row in enumerate(a)]
    for k in range(n):
        p = max(range(k, n), key=lambda r: abs(m[r][k]))
        if p != k:
            m[k], m[p] = m[p], m[k]
        pivot = m[k][k]
        rowk = m[k]
        for i in range(k + 1, n):
            f = m[i][k] / pivot
            if f:
                rowi = m[i]
                for j in range(k, n + 1):
                    rowi[j] -= f * rowk[j]
    x = [0.0] * n
    for i in range(n - 1, -1, -1):
        s = m[i][n]
        for j in range(i + 1, n):
            s -= m[i][j] * x[j]
        x[i] = s / m[i][i]
    return x

def det(a):
    n = len(a)
    m = [row[:] for row in a]
    d = 1.0
    for k in range(n):
        p = max(range(k, n), key=lambda r: abs(m[r][k]))
        if m[p][k] == 0.0:
            return 0.0
        if p != k:
            m[k], m[p] = m[p], m[k]
            d = -d
        d *= m[k][k]
        for i in range(k + 1, n):
            f = m[i][k] / m[k][k]
            for j in range(k, n):
                m[i][j] -= f * m[k][j]
    return d

def power(a, steps):
    v = [1.0] * len(a)
    lam = 0.0
    for _ in range(steps):
        w = matvec(a, v)
        lam = max(abs(x) for x in w)
        v = [x / lam for x in w]
    return lam

N = 90
a = make(N, 1)
b = make(N, 2)
c = matmul(a, b)
print(round(sum(map(sum, c)), 6), round(c[3][7], 9))
rhs = [float(i % 7) for i in range(N)]
x = solve(a, rhs)
resid = max(abs(r - s) for r, s in zip(matvec(a, x), rhs))
print(round(x[0], 9), round(x[-1], 9), resid < 1e-9)
print('%.6e' % det(make(50, 3)))
print(round(power(c, 120), 6))
ident = [[1.0 if i == j else 0.0 for j in range(N)] for i in range(N)]
print(matmul(a, ident) == a, transpose(transpose(b)) == b)
small = [[2, -1, 0], [-1, 2, -1], [0, -1, 2]]
print(matmul(small, small), solve(small, [1, 0, 1]))
