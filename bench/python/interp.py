# A small interpreter: a tokenizer, a recursive-descent parser building node
# objects, and a tree-walking evaluator with scopes in dicts, running a
# program of loops, functions and recursion.
SOURCE = '''
fn fib(n) { if n < 2 { return n; } return fib(n - 1) + fib(n - 2); }
fn gcd(a, b) { while b != 0 { let t = b; b = a % b; a = t; } return a; }
fn collatz(n) {
  let steps = 0;
  while n != 1 { if n % 2 == 0 { n = n / 2; } else { n = 3 * n + 1; } steps = steps + 1; }
  return steps;
}
let total = 0;
let i = 1;
while i <= 1000 { total = total + collatz(i) + gcd(i * 7, 360); i = i + 1; }
print(total);
print(fib(19));
let s = 0;
let j = 0;
while j < 6000 { if j % 3 == 0 || j % 5 == 0 { s = s + j; } j = j + 1; }
print(s, -s + 2 * 3, !(s > 10) == 0);
'''

KEYWORDS = {'fn', 'let', 'if', 'else', 'while', 'return'}
OPS2 = {'==', '!=', '<=', '>=', '&&', '||'}

def tokenize(src):
    toks = []
    i, n = 0, len(src)
    while i < n:
        c = src[i]
        if c.isspace():
            i += 1
        elif c.isdigit():
            j = i
            while j < n and src[j].isdigit():
                j += 1
            toks.append(('num', int(src[i:j])))
            i = j
        elif c.isalpha() or c == '_':
            j = i
            while j < n and (src[j].isalnum() or src[j] == '_'):
                j += 1
            word = src[i:j]
            toks.append(('kw' if word in KEYWORDS else 'id', word))
            i = j
        elif src[i:i + 2] in OPS2:
            toks.append(('op', src[i:i + 2]))
            i += 2
        else:
            toks.append(('op', c))
            i += 1
    toks.append(('eof', None))
    return toks

class Node:
    __slots__ = ('kind', 'a', 'b', 'c')
    def __init__(self, kind, a=None, b=None, c=None):
        self.kind = kind
        self.a = a
        self.b = b
        self.c = c

class ParseError(Exception):
    pass

class Parser:
    PREC = [('||',), ('&&',), ('==', '!='), ('<', '<=', '>', '>='), ('+', '-'), ('*', '/', '%')]
    def __init__(self, toks):
        self.toks = toks
        self.pos = 0
    def peek(self):
        return self.toks[self.pos]
    def next(self):
        t = self.toks[self.pos]
        self.pos += 1
        return t
    def expect(self, val):
        t = self.next()
        if t[1] != val:
            raise ParseError('expected %r, got %r' % (val, t[1]))
        return t
    def program(self):
        out = []
        while self.peek()[0] != 'eof':
            out.append(self.statement())
        return out
    def block(self):
        self.expect('{')
        out = []
        while self.peek()[1] != '}':
            out.append(self.statement())
        self.expect('}')
        return out
    def statement(self):
        kind, val = self.peek()
        if kind == 'kw':
            if val == 'fn':
                self.next()
                name = self.next()[1]
                self.expect('(')
                params = []
                while self.peek()[1] != ')':
                    params.append(self.next()[1])
                    if self.peek()[1] == ',':
                        self.next()
                self.expect(')')
                return Node('fn', name, params, self.block())
            if val == 'let':
                self.next()
                name = self.next()[1]
                self.expect('=')
                e = self.expr(0)
                self.expect(';')
                return Node('let', name, e)
            if val == 'if':
                self.next()
                cond = self.expr(0)
                body = self.block()
                other = None
                if self.peek()[1] == 'else':
                    self.next()
                    other = self.block()
                return Node('if', cond, body, other)
            if val == 'while':
                self.next()
                return Node('while', self.expr(0), self.block())
            if val == 'return':
                self.next()
                e = self.expr(0)
                self.expect(';')
                return Node('return', e)
        if kind == 'id' and self.toks[self.pos + 1][1] == '=':
            self.pos += 2
            e = self.expr(0)
            self.expect(';')
            return Node('set', val, e)
        e = self.expr(0)
        self.expect(';')
        return Node('expr', e)
    def expr(self, level):
        if level == len(self.PREC):
            return self.unary()
        left = self.expr(level + 1)
        ops = self.PREC[level]
        while self.peek()[0] == 'op' and self.peek()[1] in ops:
            op = self.next()[1]
            left = Node('bin', op, left, self.expr(level + 1))
        return left
    def unary(self):
        t = self.peek()
        if t[1] in ('-', '!'):
            self.next()
            return Node('un', t[1], self.unary())
        return self.primary()
    def primary(self):
        kind, val = self.next()
        if kind == 'num':
            return Node('num', val)
        if kind == 'id':
            if self.peek()[1] == '(':
                self.next()
                args = []
                while self.peek()[1] != ')':
                    args.append(self.expr(0))
                    if self.peek()[1] == ',':
                        self.next()
                self.expect(')')
                return Node('call', val, args)
            return Node('var', val)
        if val == '(':
            e = self.expr(0)
            self.expect(')')
            return e
        raise ParseError('unexpected %r' % (val,))

class Return(Exception):
    def __init__(self, value):
        self.value = value

class Interp:
    def __init__(self, out):
        self.funcs = {}
        self.out = out
        self.calls = 0
    def run(self, prog):
        scope = {}
        self.exec_block(prog, scope)
        return scope
    def exec_block(self, stmts, scope):
        for s in stmts:
            self.exec(s, scope)
    def exec(self, s, scope):
        k = s.kind
        if k == 'expr':
            self.eval(s.a, scope)
        elif k == 'set' or k == 'let':
            scope[s.a] = self.eval(s.b, scope)
        elif k == 'if':
            if self.eval(s.a, scope):
                self.exec_block(s.b, scope)
            elif s.c is not None:
                self.exec_block(s.c, scope)
        elif k == 'while':
            while self.eval(s.a, scope):
                self.exec_block(s.b, scope)
        elif k == 'return':
            raise Return(self.eval(s.a, scope))
        elif k == 'fn':
            self.funcs[s.a] = s
    def eval(self, e, scope):
        k = e.kind
        if k == 'num':
            return e.a
        if k == 'var':
            return scope[e.a]
        if k == 'bin':
            op = e.a
            if op == '&&':
                return 1 if self.eval(e.b, scope) and self.eval(e.c, scope) else 0
            if op == '||':
                return 1 if self.eval(e.b, scope) or self.eval(e.c, scope) else 0
            x = self.eval(e.b, scope)
            y = self.eval(e.c, scope)
            if op == '+': return x + y
            if op == '-': return x - y
            if op == '*': return x * y
            if op == '/': return x // y
            if op == '%': return x % y
            if op == '<': return int(x < y)
            if op == '>': return int(x > y)
            if op == '<=': return int(x <= y)
            if op == '>=': return int(x >= y)
            if op == '==': return int(x == y)
            if op == '!=': return int(x != y)
            raise ValueError(op)
        if k == 'un':
            v = self.eval(e.b, scope)
            return -v if e.a == '-' else int(not v)
        if k == 'call':
            args = [self.eval(a, scope) for a in e.b]
            if e.a == 'print':
                self.out.append(' '.join(str(a) for a in args))
                return 0
            f = self.funcs[e.a]
            self.calls += 1
            local = dict(zip(f.b, args))
            try:
                self.exec_block(f.c, local)
            except Return as r:
                return r.value
            return 0
        raise ValueError(k)

toks = tokenize(SOURCE)
prog = Parser(toks).program()
out = []
it = Interp(out)
scope = it.run(prog)
for line in out:
    print(line)
print(len(toks), it.calls, sorted(scope.items()))
try:
    Parser(tokenize('let x = (1 + ;')).program()
except ParseError as e:
    print('ParseError:', e)
