# A hand-written tokenizer and a recursive-descent expression evaluator.
SRC = "x = (alpha + 42) * beta - gamma / 7 + foo(1, 2, bar) ; y = x * x - 3.5e2 ; "

def tokenize(s):
    toks = []
    i = 0
    n = len(s)
    while i < n:
        c = s[i]
        if c.isspace():
            i += 1
        elif c.isdigit():
            j = i
            while j < n and (s[j].isdigit() or s[j] in ".eE"):
                j += 1
            toks.append(("num", s[i:j]))
            i = j
        elif c.isalpha() or c == "_":
            j = i
            while j < n and (s[j].isalnum() or s[j] == "_"):
                j += 1
            toks.append(("name", s[i:j]))
            i = j
        else:
            toks.append(("op", c))
            i += 1
    return toks

class Parser:
    def __init__(self, toks, env):
        self.toks = toks
        self.pos = 0
        self.env = env
    def peek(self):
        return self.toks[self.pos][1] if self.pos < len(self.toks) else None
    def next(self):
        t = self.toks[self.pos]
        self.pos += 1
        return t
    def expr(self):
        v = self.term()
        while self.peek() in ("+", "-"):
            op = self.next()[1]
            r = self.term()
            v = v + r if op == "+" else v - r
        return v
    def term(self):
        v = self.atom()
        while self.peek() in ("*", "/"):
            op = self.next()[1]
            r = self.atom()
            v = v * r if op == "*" else v / r
        return v
    def atom(self):
        kind, text = self.next()
        if kind == "num":
            return float(text) if ("." in text or "e" in text) else int(text)
        if kind == "name":
            if self.peek() == "(":
                self.next()
                args = [self.expr()]
                while self.peek() == ",":
                    self.next()
                    args.append(self.expr())
                self.next()
                return sum(args)
            return self.env[text]
        if text == "(":
            v = self.expr()
            self.next()
            return v
        raise SyntaxError(text)
    def statements(self):
        while self.pos < len(self.toks):
            name = self.next()[1]
            self.next()
            self.env[name] = self.expr()
            self.next()

total = 0.0
count = 0
for k in range(10000):
    env = {"alpha": k, "beta": 3, "gamma": k % 11, "bar": 5}
    toks = tokenize(SRC)
    count += len(toks)
    Parser(toks, env).statements()
    total += env["y"] % 1000
print(count, round(total, 3))
print(tokenize(SRC)[:8])
