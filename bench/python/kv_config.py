# Parsing log lines and key=value configs with split/strip/partition.
LEVELS = ["INFO", "WARN", "ERROR", "DEBUG"]
def make_log(n):
    out = []
    for i in range(n):
        out.append("2024-01-%02d 12:%02d:%02d [%s] user=u%d action=%s ms=%d  " % (
            i % 28 + 1, i % 60, (i * 7) % 60, LEVELS[i % 4], i % 97, ("login", "view", "buy")[i % 3], (i * 37) % 1000))
    return out
def parse(lines):
    by_level = {}
    ms_total = 0
    users = set()
    for line in lines:
        line = line.strip()
        date, _, rest = line.partition(" ")
        time_, _, rest = rest.partition(" ")
        level = rest[1:rest.index("]")]
        by_level[level] = by_level.get(level, 0) + 1
        for field in rest[rest.index("]") + 2:].split():
            k, _, v = field.partition("=")
            if k == "ms":
                ms_total += int(v)
            elif k == "user":
                users.add(v)
    return by_level, ms_total, len(users)
CONFIG = """
# comment
name = demo
 port=8080
debug = true
path = /var/lib/demo ; trailing
[section]
key = value = more
"""
def config(text):
    d = {}
    for raw in text.splitlines():
        line = raw.split(";", 1)[0].strip()
        if not line or line.startswith(("#", "[")):
            continue
        k, sep, v = line.partition("=")
        if sep:
            d[k.strip()] = v.strip()
    return d
lines = make_log(12000)
for rep in range(16):
    r = parse(lines)
    c = config(CONFIG * 50)
print(sorted(r[0].items()), r[1], r[2], sorted(c.items()))
