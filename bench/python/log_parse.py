# Text parsing: split/strip/startswith/find/partition over a generated config/log file.
lines = []
for i in range(4000):
    lvl = ("INFO", "WARN", "ERROR", "DEBUG")[i % 4]
    lines.append("2024-01-%02d 12:%02d:%02d [%s] module%d: key%d = value %d ; note" % (i % 28 + 1, i % 60, (i * 7) % 60, lvl, i % 13, i % 17, i))
    if i % 10 == 0:
        lines.append("   # comment line %d   " % i)
    if i % 25 == 0:
        lines.append("")
text = "\n".join(lines)

stats = {}
for rep in range(16):
    levels = {}
    keys = {}
    errors = []
    for line in text.split("\n"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        date, time_, rest = line.split(" ", 2)
        lvl = rest[1:rest.find("]")]
        levels[lvl] = levels.get(lvl, 0) + 1
        mod, _, kv = rest.partition(": ")
        key, sep, val = kv.partition(" = ")
        val = val.split(";")[0].rstrip()
        keys[key.strip()] = keys.get(key.strip(), 0) + int(val.split()[-1])
        if lvl == "ERROR" and line.endswith("note"):
            errors.append(time_.replace(":", ""))
        if "module1:" in line:
            stats[date[-2:]] = stats.get(date[-2:], 0) + 1
    upper = text.upper().count("VALUE") + text.lower().count("info")
print(sorted(levels.items()), len(keys), sum(keys.values()), len(errors), errors[:3], upper)
print(sorted(stats.items())[:4])
