# Reading text beyond ASCII through io.StringIO: by lines, by counts and
# whole, positions in characters.
import io

text = "".join("l\u00efne %d: caf\u00e9 \u20ac%d \U0001f600\n" % (i, i * 3) for i in range(20000))
t = 0
for rep in range(40):
    f = io.StringIO(text)
    for line in f:
        t += len(line)
    f.seek(0)
    t += len(f.readlines())
    f.seek(0)
    while True:
        chunk = f.read(4000)
        if not chunk:
            break
        t += chunk.count("\u00e9")
    t += f.tell()
print(t)
