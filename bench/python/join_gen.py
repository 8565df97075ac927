# str.join of generators and comprehensions: CSV rows, paths, word lists.
def rows(n):
    for i in range(n):
        yield ",".join(str(i * k) for k in range(1, 9))
def paths(n):
    return ["/".join(("usr", "lib", "pkg%d" % (i % 50), "mod%d.py" % i)) for i in range(n)]
t = 0
for rep in range(14):
    text = "\n".join(rows(8000))
    t += len(text)
    ps = paths(8000)
    t += len(" ".join(p.upper() for p in ps if p.endswith("7.py")))
    t += len("".join(reversed(text[:5000])))
print(t, text[:60])
