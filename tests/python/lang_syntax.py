# Programs the compiler refuses, with python3's message and line, and close
# neighbours it must accept. Each source is compiled, never run.


def check(src):
    try:
        compile(src, "<prog>", "exec")
        print("ok   ", repr(src))
    except SyntaxError as e:
        print(type(e).__name__, e.lineno, e.msg, "|", repr(src))


# what a name can be: global, nonlocal, parameter; before or after its declaration
for src in [
    "def f(x):\n    global x\n",
    "def f(x):\n    x = 1\n    global x\n",
    "def f(x):\n    nonlocal x\n",
    "def f():\n    x = 1\n    global x\n",
    "def f():\n    print(x)\n    global x\n",
    "def f():\n    x += 1\n    global x\n",
    "def f():\n    x = 1\n    nonlocal x\n",
    "def f():\n    print(x)\n    nonlocal x\n",
    "x = 1\nglobal x\n",
    "class C:\n    x = 1\n    global x\n",
    "def g():\n    x = 1\n    def f():\n        global x\n        nonlocal x\n",
    "def g():\n    x = 1\n    def f():\n        nonlocal x\n        global x\n",
    "def f():\n\n    nonlocal y\n",
    "class C:\n    nonlocal x\n",
    "nonlocal x\n",
    "def f():\n    global x\n    global x\n    x = 1\n",
    "global x\nx = 1\n",
    "def g():\n    x = 1\n    def f():\n        nonlocal x\n        x = 2\n",
]:
    check(src)

# assignment expressions in comprehensions
for src in [
    "[x for x in (y := [1, 2])]",
    "[x for x in range(3) for y in (z := [1])]",
    "[x for x in (lambda: (y := 1))()]",
    "def f():\n    [(a := 1) for a in x]\n",
    "[[(j := 1) for i in x] for j in y]",
    "class C:\n    [(a := 1) for b in x]\n",
    "def f():\n    class C:\n        [[(a := 1) for b in x] for c in y]\n",
    "y := 1",
    "x = y := 1",
    "None := 1",
    "(True := 1)",
    "(a.b := 1)",
    "((a, b) := 1)",
    "def f():\n    [(a := i) for i in x]\n    return a\n",
    "x = [(y := 1), 2]",
    "a[x := 1]",
    "f(y := 1)",
]:
    check(src)

# what cannot be assigned to or deleted
for src in [
    "1 = x",
    "f() = 1",
    "x + 1 = 2",
    "-x = 1",
    "a, f() = x",
    "1, a = x",
    "(1, a) = x",
    "[a, 1] = x",
    "x = 1 = y",
    "a = b = f() = c",
    "None = 1",
    "(a, True) = 1",
    "__debug__ = 1",
    "x.__debug__ = 1",
    "[x for x in y] = 1",
    "{} = 1",
    "(x for x in y) = 1",
    "lambda: 1 = 1",
    "a if b else c = 1",
    "a < b = 1",
    "not a = 1",
    "f'{x}' = 1",
    "(x := 1) = 2",
    "x = yield = 1",
    "1 += 1",
    "f() += 1",
    "(a, b) += 1",
    "__debug__ += 1",
    "for f() in x: pass",
    "for None in x: pass",
    "with a as (b, 1): pass",
    "[1 for 1 in x]",
    "del 1",
    "del f()",
    "del (a, 1)",
    "del [a, f()]",
    "del *a,",
    "del __debug__",
    "1: int = 1",
    "(a, b): int",
    "[a, b]: int",
    "def f(__debug__): pass",
    "if x = 1: pass",
    "if f() = 1: pass",
    "while a.b = 1: pass",
    "[x = 1]",
    "x = (1 = 2)",
    "(a) = (b) = 1",
    "f()[0] = x",
    "a.b, c[1:2], *d = x",
    "del (a), [b, c.d]",
    "x: int",
    "a.b: int = 1",
]:
    check(src)

# parameters and arguments
for src in [
    "def f(*): pass",
    "def f(*, ): pass",
    "def f(*, **k): pass",
    "lambda *, : 0",
    "def f(*a, *b): pass",
    "def f(*, a, *b): pass",
    "def f(**k, a): pass",
    "def f(**k, *a): pass",
    "def f(a, /, /): pass",
    "def f(/, a): pass",
    "def f(*, a, /): pass",
    "f(a=1, a=2)",
    "f(True=1)",
    "f(__debug__=1)",
    "f(a.b=1)",
    "f(1=2)",
    "f(x=1 for x in y)",
    "f(**a, *b)",
    "f(a for a in b, c)",
    "f(c, a for a in b)",
    "f(x for x in y, )",
    "f(*x for x in y)",
    "[*x for x in y]",
    "def f(**k,): pass",
    "def f(a, /, b, *, c): pass",
    "f(*a, **b, c=1)",
    "f(a=1, *b)",
    "f((x for x in y), 1)",
    "f(x for x in y)",
]:
    check(src)

# blocks, brackets, literals and other common slips
for src in [
    "if x\n    pass\n",
    "while x\n",
    "def f() -> int\n    pass\n",
    "class C(A)\n    pass\n",
    "if x:\n    pass\nelif y\n    pass\n",
    "if x y:\n    pass\n",
    "if x:\npass\n",
    "for x in y:\npass\n",
    "def f():\npass\n",
    "class C:\npass\n",
    "with x:\npass\n",
    "if x:\n    pass\nelse:\npass\n",
    "try:\n    pass\nexcept ValueError as e:\npass\n",
    "try:\n    pass\nfinally:\npass\n",
    "if x: # note\n",
    "try:\n    pass\n",
    "if x:\n    try:\n        pass\n",
    "try:\n    x = 1\n\n\n",
    "try:\n    x = 1\nelse:\n    pass\n",
    "try:\n    pass\nexcept:\n    pass\nexcept ValueError:\n    pass\n",
    "x = [a b]",
    "x = (a, b c, d)",
    "x = {a: b c}",
    "f(a, b c)",
    "x = [a\nb]",
    "x = [a 'b']",
    "x = [a if b else c d]",
    "x = a b",
    "x = {**a, 1}",
    "x = {1: 2, 3}",
    "print 'x'",
    "print x, y",
    "exec 'x'",
    "print -1",
    "x = 'abc\n",
    "x = '''abc\n\n",
    "x = 0777",
    "x = 0_7",
    "x = 0x",
    "x = 0xg",
    "x = 0b12",
    "x = 0o19",
    "x = 0b1_",
    "x = 0x1__2",
    "x = 1__0",
    "x = 0x_1f + 0b_1 + 0o_7 + 00 + 0_0 + 1_000.5_0",
    "(a, b\n",
    "  x = 1\n",
    "if x:\n    a\n  b\n",
    "return 1",
    "break",
    "def f():\n    class C:\n        return 1\n",
    "for x in y:\n    def f():\n        continue\n",
]:
    check(src)

# string prefixes and escapes, imports
for src in [
    r"x = ur'x'",
    r"x = bu'x'",
    r"x = rr'x'",
    r"x = Rb'\x' + bR'y' + rf'{1}\n' + u'u'",
    r"x = '\xZZ'",
    r"x = 'ab\x4'",
    r"x = 'é\x4'",
    r"x = '\u00e9\u12'",
    r"x = '\U00110000'",
    r"x = b'ab\xZ'",
    r"x = rb'\x4'",
    "from x import a,",
    "from x import (a,)",
    "import a as",
    "for x in *a, *b: pass",
    "for x in *a: pass",
]:
    check(src)

# characters no token starts with: printable ASCII ones are plain invalid
# syntax, control characters are named by their code; a backslash at the end
# is an unexpected end
for src in ["x = $", "x = 1 ? 2 : 3", "x = `a`", "a = 1\nb = a $ 2", "\x01", "x = \x7f", "x = \x1b[0m", "x = \\", "x = €"]:
    check(src)

# a bracket left open to the end: reported where python3 reports it, rather
# than the comma or word met on the way, unless the parser stops at once on
# what cannot go on (a ':' or ',')
for src in ["x = foo(1, 2\ny = 3\n", "print('a'\nx = 1\n", "foo(a b", "z = f(g(1)\nprint(z)", "def f(a:\n pass", "(1 if 2",
            "@deco(\ndef f(): pass", "if (x:\n  pass", "def f(:\n pass", "x = (1 2)\ny = (", "class C(:\n pass", "[1, 2,,",
            "x = (:", "d = {'a': 1\n'b': 2}\n", "with (open('f') as g:\n  pass"]:
    check(src)

# source bytes that are no UTF-8 are refused at their line, the error naming
# the byte, and never become a str; a byte order mark at the start is skipped
for src in [b"s = '\xe9'\n", b"x = 1\ny = 2 \xff\n", b"s = '\xc3'\n", b"s = '\xed\xa0\x80'\n", b"s = '\xc0\xaf'\n",
            b"s = 'caf\xc3\xa9 \xf0\x9f\x98\x80'\n", b"\xef\xbb\xbfx = 1\n"]:
    try:
        ns = {}
        exec(compile(src, "<prog>", "exec"), ns)
        print("ok   ", ascii(ns.get('s')), ns.get('x'))
    except SyntaxError as e:
        first_bad = '%02x' % [b for b in src if b >= 0x80][0]
        print(type(e).__name__, e.lineno, first_bad in str(e).lower(), "|", ascii(src))
