# Errors in python3's words, where the wording hangs on what was given
# or on the kind of object met: each snippet runs in a fresh namespace and
# its exception's type and text are printed.
def run(src):
    try:
        exec(src, {})
        r = 'no error'
    except Exception as e:
        r = type(e).__name__ + ': ' + str(e)
    print(repr(src), '->', r)


# more arguments than a built-in has parameters is said first; keyword
# arguments when none came by position
for src in [
    "sum([], start=1, x=2)", "sum([], 1, x=2)", "round(1, 2, x=3)", "round(number=1, ndigits=2, x=3)",
    "pow(1, 2, mod=3, x=1)", "int('1', base=10, x=1)", "str(b'', 'utf-8', 'strict', x=1)", "zip(strict=1, x=2)",
    "zip([], strict=True, y=1)", "max([1], key=None, default=0, x=1)", "max(a=1)", "min(key=len)",
    "[].sort(key=None, reverse=False, x=1)", "[].sort(1, key=None, reverse=1)", "sorted([], key=None, reverse=False, x=1)",
    "(1).to_bytes(1, 'big', 1)", "(1).to_bytes(1, 'big', 1, 2, 3)", "(1).to_bytes(length=1, byteorder='big', signed=True, x=1)",
    "int.from_bytes(b'', 'big', 1)", "int.from_bytes(x=1)", "''.split(None, 1, x=1)", "''.splitlines(True, x=1)",
    "b''.decode('utf-8', 'strict', x=1)", "enumerate([], 0, x=1)", "print(sep='', x=1)", "exec()", "eval()",
    "property(None, None, None, None, x=1)", "import collections\ncollections.deque([], 1, x=1)",
]:
    run(src)

# the callee of f(*x), f(**x) and a repeated keyword, named as python3 names it
for src in [
    "[].append(*1)", "[].sort(**1)", "import math\nmath.sqrt(*None)", "dict.fromkeys(*1)", "print(*1)",
    "import collections\ncollections.deque(*1)", "class C: pass\nC(*1)", "import json\njson.dumps(*1)",
    "import collections\ncollections.deque(**{'a': 1}, **{'a': 2})", "dict(**{1: 2})", "max([1], **{1: 2})",
    "class C: pass\nC(**{1: 2})", "def f(**k): pass\nf(**{1: 2})", "print(**{'sep': ''}, **{'sep': ''})",
]:
    run(src)

# a call with the wrong count: an unbound special method is a descriptor,
# object.__init__ names the instance's class
for src in [
    "object.__init__()", "int.__add__()", "list.__len__()", "str.__len__()", "tuple.__getitem__()", "float.__neg__()",
    "list.__getitem__()", "dict.__getitem__()", "list.append()", "int.__format__()", "object.__reduce__()",
    "class C: pass\nobject.__init__(C(), 1)", "class C: pass\nC(1)", "class C: pass\nC(a=1)",
]:
    run(src)

# item deletion: python3's two wordings; a plain class takes no parameters
for src in [
    "x = 1\ndel x[0]", "x = None\ndel x[0]", "x = 1.5\ndel x[0]", "x = len\ndel x[0]",
    "x = object()\ndel x[0]", "x = 'ab'\ndel x[0]", "x = b'a'\ndel x[0]", "x = (1,)\ndel x[0]", "x = {1}\ndel x[0]",
    "x = range(3)\ndel x[0]", "x = {}.keys()\ndel x[0]", "class C: pass\nx = C()\ndel x[0]",
    "class C: pass\nC[0]", "class E(Exception): pass\nE[0]", "int[0]", "class D(dict): pass\nD[int]",
    "class E:\n    def __class_getitem__(cls, k): return k\nprint(E[5])",
    "{}[()]", "d = {(): 1}\nprint(d[()])",
]:
    run(src)

# object's __new__ and __init__ refuse arguments by which of the two the
# class has of its own; a class's __dir__; a descriptor with one of
# __set__ and __delete__ owns its name for the other too
for src in [
    "class C:\n    def __new__(cls): return object.__new__(cls, 1)\nC()",
    "class C:\n    def __init__(self): object.__init__(self, 1)\nC()",
    "class C:\n    def __new__(cls, *a): return super().__new__(cls, *a)\nC(1)",
    "class C:\n    def __new__(cls, *a): return super().__new__(cls)\n    def __init__(self, *a): super().__init__(*a)\nC(1)",
    "class C:\n    def __new__(cls, *a): return super().__new__(cls)\nprint(type(C(1)).__name__)",
    "class C:\n    def __init__(self, *a): super().__init__()\nprint(type(C(1)).__name__)",
    "class C:\n    def __dir__(self): return ['b', 'a', 'c']\nprint(dir(C()))", "class C:\n    def __dir__(self): return 5\ndir(C())",
    "class D:\n    def __delete__(self, o): print('deleted')\nclass C:\n    x = D()\nc = C()\ndel c.x\nc.x = 1",
    "class D:\n    def __set__(self, o, v): print('set', v)\nclass C:\n    x = D()\nc = C()\nc.x = 1\ndel c.x",
]:
    run(src)

# in place, a left operand with no sequence parts lets the sequence speak
for src in [
    "x = len\nx *= 'a'", "x = object()\nx *= [1]", "x = None\nx *= (1,)", "x = 1.5\nx *= 'a'",
    "class C: pass\nx = C()\nx *= 'a'", "x = {}\nx *= 'a'", "x = {1}\nx *= [1]", "x = range(1)\nx *= 'a'",
]:
    run(src)

# attributes: a bound method's miss is its function's; stores python3 refuses
for src in [
    "class C:\n    def m(self): pass\nC().m.x", "class C:\n    def m(self): pass\nC().m.x = 1", "[].append.x",
    "x = 'a'\nx.__class__ = int", "x = None\nx.__class__ = int", "x = 'a'\nx.__class__ = 5",
    "class C: pass\nC.__class__ = 5", "class C: pass\nC.__dict__ = {}", "class C: pass\ndel C.__dict__",
    "def f(): pass\nf.__closure__ = 1", "def f(): pass\nf.__globals__ = {}",
    "class A: pass\nclass B: pass\nx = A()\nx.__class__ = B\nprint(type(x).__name__)",
]:
    run(src)

# conversions and look-ups that name their limit or what was looked for
for src in [
    "int(None, None)", "int(1, 'a')", "int([], 1)", "int(1.5, 10)", "int('1', 40)", "int(1.5, 40)", "sum(1, 'a')", "sum([], 'a')",
    "chr(10**20)", "chr(2**31)", "chr(-2**40)", "chr(0x110000)", "__import__(5)", "__import__('')",
    "issubclass(1, 1)", "issubclass(1, (int,))", "issubclass(int, 1)", "issubclass(int, (int, 1))",
    "type(1, (), {})", "type(None, (), {})", "slice(1).indices(-1)", "print(slice(1, 5, 2).indices(3))",
    "class C:\n    __slots__ = ('a b',)", "class C:\n    __slots__ = 'a b'", "class C:\n    __slots__ = ('1a',)",
    "class C:\n    __slots__ = ('_a', 'b2')\nprint(C.__slots__)",
    "range(3).index(1.0)", "range(0, 10, 3).index(6.0)", "range(3).index(7.0)", "range(3).index('a')",
    "class I(int): pass\nprint(range(3).index(I(1)))", "class I(int): pass\nrange(3).index(I(7))", "range(3).index(True)",
]:
    run(src)

# % with a * width or precision takes an int itself
for src in ["'%*d' % ('a', 1)", "'%.*f' % (1.5, 1)", "class I:\n    def __index__(self): return 3\n'%*d' % (I(), 1)",
            "print('%*d|%-*d|%.*f' % (3, 1, 3, 2, 2, 1.5))", "print('%*d' % (True, 1))"]:
    run(src)

# the deque's argument counts
for src in ["import collections\ncollections.deque().insert()", "import collections\ncollections.deque().insert(1, 2, 3)",
            "import collections\ncollections.deque().rotate(1, 2)", "import collections\ncollections.deque().index(1, 2, 3, 4)",
            "import collections\ncollections.deque().index()", "import collections\ncollections.deque().append()"]:
    run(src)

# open(): its arguments' types, then the file, then the mode and what a
# binary mode refuses (no file is opened for any of these)
for src in ["open(None, 'q')", "open(None, 'rb', encoding='x')", "open(None, buffering='a')", "open('x', 'q', buffering='a')",
            "open('x', 'rb', newline='x')", "open('x', 'rb', errors='s')", "open('x', 'rb', newline='')", "open('x', errors=5)",
            "open('x', newline=5)", "open('x', closefd='a')", "open('x', 'rb', encoding='utf-8')", "open(1.5)", "open([])",
            "open('x', 'q')", "open('x', 'rw')", "open('x', 'rbt')", "open('x', '')"]:
    run(src)

# str.format: unterminated fields, empty attributes and fields nested too deeply
for src in ["'{0!}'", "'{!r:'", "'{0'", "'{0:'", "'{0!r'", "'{0!r:>{1}'", "'{!}'", "'{:{}'", "'{0!r}x'", "'{!:}'",
            "'{:{:{}}}'", "'{0:{1:{2}}}'", "'{0:{1}}'", "'{0.}'", "'{0[]}'", "'{0[0}'", "'{0!rr}'"]:
    run("print(" + src + ".format('ab', 5, 'c'))")

# OSError keeps a file's name apart; the errors about names take keywords
for src in [
    "raise OSError(5, 'x', 'f')", "raise OSError(22, 2, 3, 4, 5)", "e = OSError(1, 'a', 'f')\nprint(e.args, e.filename, e.filename2)",
    "raise OSError(1, 2, 3, 4, 5, 6)", "raise OSError('x', 'a')", "raise OSError(5, None, 'f')", "raise OSError(5)",
    "e = ImportError('m', name='n', path='p')\nprint(e, e.name, e.path)", "ImportError('m', x=1)", "NameError('m', x=1)",
    "e = NameError('m', name='n')\nprint(e.name)", "e = AttributeError('m', name='n', obj=1)\nprint(e.name, e.obj)",
    "AttributeError(x=1)", "ValueError(x=1)", "print(ImportError().name, OSError().filename, AttributeError().obj)",
    "try:\n    import nosuchmodule\nexcept ImportError as e:\n    print(e.name, e.path)",
    "try:\n    (1).nosuch\nexcept AttributeError as e:\n    print(e.name, e.obj)",
]:
    run(src)


# compile errors: the message and its line
def check(src):
    try:
        compile(src, '<prog>', 'exec')
        r = 'ok'
    except SyntaxError as e:
        r = '%s: %s (line %s)' % (type(e).__name__, e.msg, e.lineno)
    print(repr(src), '->', r)


for src in [
    "def f:\n    pass", "def f[T](): pass", "if x:\n    pass\nelse if y:\n    pass", "def f(x, y=):\n    pass",
    "def f(*, a=): pass", "lambda x=: 0", "lambda x=, y: 0", "x = {1:}", "x = {1: 2, 3:}", "x = {1:, 2: 3}",
    "x = 1 +\\\n", "x = \\\n", "x = [1][()]", "x = 1if 1 else 0", "x = [0for _ in 'ab']", "x = 1or 2",
    "x = 1ifx", "x = 1abc", "x = 1_if", "x = 1_.2", "x = 1._2", "x = 1_e5", "x = 1.2_", "x = 1e_5", "x = 1_000.000_1",
    "try:\n    pass\nexcept ValueError, TypeError:\n    pass", "try:\n    pass\nexcept (ValueError, TypeError), e:\n    pass",
    "try:\n    pass\nexcept (ValueError, TypeError) as e:\n    pass",
    "[a, b for a in c]", "{a, b for a in c}", "[a, *b for a in c]", "(a, b for a in c)", "(a, *b for a in c)",
    "[*b for a in c]", "{**a for a in b}", "{*a: 1}", "{**a, b for b in c}", "[a, *b]",
]:
    check(src)

# brackets nest 200 deep at most
for n in (200, 201):
    check('x = ' + '(' * n + ')' * n)
    check('x = ' + '[' * n + ']' * n)


# f-string fields
for src in [
    "f'{\"#\"}'", "f'{\"\\n\"}'", "f'{3:{4:>5}}'", "f'{3:{4:{5}}}'", "f'{=}'", "f'{!r}'", "f'{:x}'", "f'{ = }'",
    "f'{a b}'", "f'{a = b}'", "f'{)}'", "f'{(}'", "f'{[}'", "f'{a)}'", "f'{\"a}'", "f'{1 +}'", "f'{import x}'",
    "f'{x := 1}'", "f'{a!r=}'", "f'\\{6}'", "f'\\}'", "rf'\\{6}'", "f'{f\"{1:{2:{3}}}\"}'", "f'{#}'", "f'{a#}'",
    "f'{lambda x: 1}'", "f'{*a}'", "f'{a.}'", "f'{}}'", "f'{{}'",
]:
    check(src)

# what they read as
print(1if 1 else 0, [0for _ in 'ab'], 1or 2, 3and 4, 1in [1], 1 if 1else 0)
print(f'\{6}', rf'\{6}', f'a\}}b', f'\\{6}', f'{3:{4}}', f'{"#"}')
