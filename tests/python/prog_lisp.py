# A small Lisp as a user would write one: a tokenizer, a reader, scopes that
# are dicts, closures, tail-free recursion that can run away, and a printer
# that builds its text with +=.
from collections import namedtuple

Token = namedtuple('Token', 'kind text line')
Symbol = type('Symbol', (str,), {})


class LispError(Exception):
    pass


class Scope(dict):
    def __init__(self, names=(), values=(), outer=None):
        super().__init__(zip(names, values))
        self.outer = outer

    def find(self, name):
        scope = self
        while scope is not None:
            if name in scope:
                return scope
            scope = scope.outer
        raise LispError('unbound symbol %s' % name)


def tokenize(text):
    tokens = []
    for number, line in enumerate(text.splitlines(), 1):
        line = line.split(';', 1)[0]
        for word in line.replace('(', ' ( ').replace(')', ' ) ').replace("'", " ' ").split():
            kind = 'paren' if word in '()' else 'quote' if word == "'" else 'atom'
            tokens.append(Token(kind, word, number))
    return tokens


def atom(text):
    for make in (int, float):
        try:
            return make(text)
        except ValueError:
            pass
    if text in ('#t', '#f'):
        return text == '#t'
    return Symbol(text)


def read(tokens, at=0):
    tok = tokens[at]
    if tok.text == '(':
        items = []
        at += 1
        while tokens[at].text != ')':
            item, at = read(tokens, at)
            items.append(item)
        return items, at + 1
    if tok.text == ')':
        raise LispError('unexpected ) on line %d' % tok.line)
    if tok.kind == 'quote':
        item, at = read(tokens, at + 1)
        return [Symbol('quote'), item], at
    return atom(tok.text), at + 1


def show(x):
    if isinstance(x, bool):
        return '#t' if x else '#f'
    if isinstance(x, list):
        out = '('
        for i, item in enumerate(x):
            if i:
                out += ' '
            out += show(item)
        return out + ')'
    if isinstance(x, Lambda):
        return '<lambda/%d>' % len(x.params)
    return str(x)


class Lambda:
    def __init__(self, params, body, scope):
        self.params, self.body, self.scope = params, body, scope

    def __call__(self, *args):
        if len(args) != len(self.params):
            raise LispError('expected %d arguments, got %d' % (len(self.params), len(args)))
        return evaluate(self.body, Scope(self.params, args, self.scope))


def evaluate(x, scope):
    if isinstance(x, Symbol):
        return scope.find(x)[x]
    if not isinstance(x, list):
        return x
    head = x[0] if x else None
    if head == 'quote':
        return x[1]
    if head == 'if':
        return evaluate(x[2] if evaluate(x[1], scope) is not False else x[3], scope)
    if head == 'define':
        scope[x[1]] = evaluate(x[2], scope)
        return None
    if head == 'set!':
        scope.find(x[1])[x[1]] = evaluate(x[2], scope)
        return None
    if head == 'lambda':
        return Lambda(x[1], x[2], scope)
    if head == 'begin':
        result = None
        for part in x[1:]:
            result = evaluate(part, scope)
        return result
    fn = evaluate(head, scope)
    return fn(*[evaluate(arg, scope) for arg in x[1:]])


def standard():
    import math
    names = {'+': lambda *a: sum(a), '-': lambda a, b=None: -a if b is None else a - b,
             '*': lambda a, b: a * b, '/': lambda a, b: a / b, '<': lambda a, b: a < b,
             '=': lambda a, b: a == b, 'car': lambda l: l[0], 'cdr': lambda l: l[1:],
             'cons': lambda a, l: [a] + l, 'null?': lambda l: l == [], 'list': lambda *a: list(a),
             'sqrt': math.sqrt, 'and': lambda a, b: a and b, 'length': len}
    return Scope(names.keys(), names.values())


program = """
(define fact (lambda (n) (if (< n 2) 1 (* n (fact (- n 1))))))
(define fib (lambda (n) (if (< n 2) n (+ (fib (- n 1)) (fib (- n 2))))))
(define map (lambda (f l) (if (null? l) '() (cons (f (car l)) (map f (cdr l))))))
(define range (lambda (a b) (if (< a b) (cons a (range (+ a 1) b)) '())))
(define counter (begin (define n 0) (lambda () (begin (set! n (+ n 1)) n))))
(fact 20)
(fact 30)
(map fib (range 0 15))
(map (lambda (x) (* x x)) '(1 2 3 4.5))
(counter) (counter) (counter)
(length (range 0 100))
(sqrt (fact 10))
(list 'a 'b (list 'c #t #f))
(and (< 1 2) (= 3 3))
(define forever (lambda (n) (forever (+ n 1))))
(forever 0)
(undefined-thing 1)
(fact 1 2)
"""

env = standard()
tokens = tokenize(program)
at = 0
results = []
while at < len(tokens):
    expr, at = read(tokens, at)
    try:
        value = evaluate(expr, env)
    except RecursionError:
        value = 'recursion too deep'
    except LispError as e:
        value = 'error: %s' % e
    if value is not None:
        results.append(value)
        print('%-24s => %s' % (show(expr)[:24], value if isinstance(value, str) else show(value)))
print(len(results), sorted(k for k in env if k.isalpha())[:6], type(env).__name__, isinstance(Symbol('x'), str))
