# Mutual recursion: even/odd by alternation, a Hofstadter pair, a recursive descent evaluator.
def is_even(n):
    return True if n == 0 else is_odd(n - 1)

def is_odd(n):
    return False if n == 0 else is_even(n - 1)

def F(n):
    return 1 if n == 0 else n - M(F(n - 1))

def M(n):
    return 0 if n == 0 else n - F(M(n - 1))

def expr(toks, i):
    v, i = term(toks, i)
    while i < len(toks) and toks[i] in "+-":
        op = toks[i]
        w, i = term(toks, i + 1)
        v = v + w if op == "+" else v - w
    return v, i

def term(toks, i):
    v, i = atom(toks, i)
    while i < len(toks) and toks[i] in "*/":
        op = toks[i]
        w, i = atom(toks, i + 1)
        v = v * w if op == "*" else v // w
    return v, i

def atom(toks, i):
    if toks[i] == "(":
        v, i = expr(toks, i + 1)
        return v, i + 1
    return int(toks[i]), i + 1

c = 0
for k in range(1500):
    c += is_even(k % 200)
print(c)
print([F(n) for n in range(60)], [M(n) for n in range(60)])
src = "( 3 + 4 * ( 2 - 7 ) ) * 5 - ( 8 / 2 + 1 ) * ( 6 - 3 * 2 + 9 )".split()
s = 0
for k in range(3000):
    s += expr(src, 0)[0] + k % 7
print(s)
