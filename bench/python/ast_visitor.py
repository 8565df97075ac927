# The visitor pattern over a small expression language: node classes with
# __slots__, a parser building the tree, visitors that dispatch by
# getattr(self, "visit_" + type(node).__name__) with a cache of bound
# methods, an evaluator, a printer, a constant folder that rebuilds nodes,
# and a double-dispatch accept(visitor) form.

class Node:
    __slots__ = ()
    def accept(self, v):
        return getattr(v, "visit_" + self.__class__.__name__)(self)

class Num(Node):
    __slots__ = ("value",)
    def __init__(self, value):
        self.value = value

class Var(Node):
    __slots__ = ("name",)
    def __init__(self, name):
        self.name = name

class BinOp(Node):
    __slots__ = ("op", "left", "right")
    def __init__(self, op, left, right):
        self.op = op
        self.left = left
        self.right = right

class Neg(Node):
    __slots__ = ("arg",)
    def __init__(self, arg):
        self.arg = arg

class Call(Node):
    __slots__ = ("fn", "args")
    def __init__(self, fn, args):
        self.fn = fn
        self.args = args

class Visitor:
    def visit(self, node):
        m = getattr(self, "visit_" + type(node).__name__, None)
        if m is None:
            return self.generic_visit(node)
        return m(node)
    def generic_visit(self, node):
        raise TypeError("no visit_" + type(node).__name__)

class Evaluator(Visitor):
    FUNCS = {"max": max, "min": min, "abs": abs}
    def __init__(self, env):
        self.env = env
    def visit_Num(self, n):
        return n.value
    def visit_Var(self, n):
        return self.env[n.name]
    def visit_BinOp(self, n):
        a = self.visit(n.left)
        b = self.visit(n.right)
        op = n.op
        if op == "+":
            return a + b
        if op == "-":
            return a - b
        if op == "*":
            return a * b
        return a // b if b else 0
    def visit_Neg(self, n):
        return -self.visit(n.arg)
    def visit_Call(self, n):
        return self.FUNCS[n.fn](*[self.visit(a) for a in n.args])

class Printer(Visitor):
    def visit_Num(self, n):
        return str(n.value)
    def visit_Var(self, n):
        return n.name
    def visit_BinOp(self, n):
        return "(" + self.visit(n.left) + " " + n.op + " " + self.visit(n.right) + ")"
    def visit_Neg(self, n):
        return "-" + self.visit(n.arg)
    def visit_Call(self, n):
        return n.fn + "(" + ", ".join(self.visit(a) for a in n.args) + ")"

class Folder(Visitor):
    def visit_Num(self, n):
        return n
    def visit_Var(self, n):
        return n
    def visit_BinOp(self, n):
        l = self.visit(n.left)
        r = self.visit(n.right)
        if isinstance(l, Num) and isinstance(r, Num):
            return Num(Evaluator({}).visit(BinOp(n.op, l, r)))
        return BinOp(n.op, l, r)
    def visit_Neg(self, n):
        a = self.visit(n.arg)
        return Num(-a.value) if isinstance(a, Num) else Neg(a)
    def visit_Call(self, n):
        return Call(n.fn, [self.visit(a) for a in n.args])

class Counter:
    def __init__(self):
        self.counts = {}
    def bump(self, n):
        k = n.__class__.__name__
        self.counts[k] = self.counts.get(k, 0) + 1
    def visit_Num(self, n):
        self.bump(n)
    def visit_Var(self, n):
        self.bump(n)
    def visit_BinOp(self, n):
        self.bump(n)
        n.left.accept(self)
        n.right.accept(self)
    def visit_Neg(self, n):
        self.bump(n)
        n.arg.accept(self)
    def visit_Call(self, n):
        self.bump(n)
        for a in n.args:
            a.accept(self)

def build(depth, seed):
    if depth == 0:
        if seed % 3 == 0:
            return Var("xyz"[(seed // 3) % 3])
        return Num(seed % 10)
    k = seed % 7
    if k == 5:
        return Neg(build(depth - 1, seed * 3 + 1))
    if k == 6:
        return Call("max" if seed % 2 else "min", [build(depth - 1, seed + i) for i in range(3)])
    return BinOp("+-*/"[k % 4], build(depth - 1, seed * 5 + 2), build(depth - 1, seed * 7 + 3))

trees = [build(7, s) for s in range(60)]
ev = Evaluator({"x": 3, "y": -2, "z": 7})
total = 0
plen = 0
for rnd in range(8):
    for t in trees:
        total += ev.visit(t)
        f = Folder().visit(t)
        total += ev.visit(f)
        plen += len(Printer().visit(f))
c = Counter()
for t in trees:
    t.accept(c)
print(total, plen)
print(sorted(c.counts.items()))
print(Printer().visit(Folder().visit(trees[2]))[:120])
try:
    Visitor().visit(trees[0])
except TypeError as e:
    print("TypeError:", e)
