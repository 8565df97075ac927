# Building text through io.StringIO / io.BytesIO and reading it back line by line.
import io

def write_table(n):
    buf = io.StringIO()
    for i in range(n):
        buf.write("row ")
        buf.write(str(i))
        buf.write(",")
        buf.write(str(i * i % 977))
        buf.write("\n")
    print("total", n, file=buf)
    return buf.getvalue()

def read_table(text):
    f = io.StringIO(text)
    s = 0
    for line in f:
        if line.startswith("row"):
            a, b = line[4:].split(",")
            s += int(a) + int(b)
    f.seek(0)
    first = f.readline()
    return s, first.strip(), f.read(10)

def binary(n):
    b = io.BytesIO()
    for i in range(n):
        b.write(bytes((i & 0xFF, (i >> 8) & 0xFF)))
    data = b.getvalue()
    r = io.BytesIO(data)
    t = 0
    while True:
        chunk = r.read(64)
        if not chunk:
            break
        t += chunk[0] + len(chunk)
    return t, len(data)

acc = 0
for rep in range(16):
    text = write_table(6000)
    s, first, rest = read_table(text)
    acc += s + len(text)
print(acc, first, repr(rest))
print(binary(90000))
