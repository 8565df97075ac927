# Commands dispatched by name: an interpreter of a tiny stack language whose
# commands are do_<name> methods found with getattr(self, "do_" + cmd),
# hasattr checks for optional hooks, setattr/getattr for registers named at
# run time, and a config object whose fields are filled from a dict.

class Machine:
    def __init__(self):
        self.stack = []
        self.unknown = 0
        self.ra = self.rb = self.rc = 0
        self.steps = 0
    def run(self, program):
        for line in program:
            parts = line.split()
            cmd = parts[0]
            handler = getattr(self, "do_" + cmd, None)
            if handler is None:
                self.unknown += 1
                continue
            handler(*parts[1:])
            self.steps += 1
            if hasattr(self, "after_" + cmd):
                getattr(self, "after_" + cmd)()
    def do_push(self, v):
        self.stack.append(int(v))
    def do_pop(self):
        self.stack.pop()
    def do_add(self):
        b = self.stack.pop()
        self.stack[-1] += b
    def do_mul(self):
        b = self.stack.pop()
        self.stack[-1] = self.stack[-1] * b % 1000003
    def do_dup(self):
        self.stack.append(self.stack[-1])
    def do_swap(self):
        s = self.stack
        s[-1], s[-2] = s[-2], s[-1]
    def do_store(self, reg):
        setattr(self, "r" + reg, self.stack.pop())
    def do_load(self, reg):
        self.stack.append(getattr(self, "r" + reg))
    def after_store(self):
        self.ra %= 997

class Config:
    defaults = {"width": 80, "height": 24, "title": "untitled", "color": True}
    def __init__(self, **kw):
        for k, v in self.defaults.items():
            setattr(self, k, v)
        for k, v in kw.items():
            if not hasattr(self, k):
                raise AttributeError("unknown option " + k)
            setattr(self, k, v)
    def as_dict(self):
        return {k: getattr(self, k) for k in self.defaults}

ops = ["push 3", "push 4", "add", "dup", "mul", "store a", "load a", "push 7", "swap",
       "mul", "store b", "load b", "load a", "add", "store c", "load c", "nop", "push 1", "pop"]
program = ops * 400
m = Machine()
for rnd in range(28):
    m.run(program)
print(m.steps, m.unknown, m.ra, m.rb, m.rc, len(m.stack), m.stack[-3:])

total = 0
for i in range(20000):
    c = Config(width=40 + i % 80, title="w%d" % (i % 10))
    d = c.as_dict()
    total += d["width"] + d["height"] + len(d["title"])
    if getattr(c, "missing", None) is None and hasattr(c, "color"):
        total += 1
print(total, sorted(Config(color=False).as_dict().items()))
try:
    Config(depth=3)
except AttributeError as e:
    print("AttributeError:", e)
try:
    getattr(m, "do_" + "jump")
except AttributeError as e:
    print("AttributeError:", e)
delattr(m, "rc")
print(hasattr(m, "rc"), getattr(m, "rc", "gone"))
