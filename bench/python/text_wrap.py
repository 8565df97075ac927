# Text wrapping and justification by hand.
WORDS = ("lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor "
         "incididunt ut labore et dolore magna aliqua ut enim ad minim veniam quis").split()
text = " ".join(WORDS[(i * 5) % len(WORDS)] for i in range(3000))
def wrap(s, width):
    lines, cur, n = [], [], 0
    for w in s.split():
        if cur and n + 1 + len(w) > width:
            lines.append(cur)
            cur, n = [w], len(w)
        else:
            n += len(w) + (1 if cur else 0)
            cur.append(w)
    if cur:
        lines.append(cur)
    return lines
def justify(words, width):
    if len(words) == 1:
        return words[0].ljust(width)
    gaps = len(words) - 1
    spaces = width - sum(len(w) for w in words)
    q, r = divmod(spaces, gaps)
    return "".join(w + " " * (q + (1 if i < r else 0)) for i, w in enumerate(words[:-1])) + words[-1]
t = 0
for width in (20, 33, 47, 60, 72, 80) * 15:
    lines = wrap(text, width)
    out = [justify(l, width) for l in lines[:-1]] + [" ".join(lines[-1])]
    centered = [" ".join(l).center(width, ".") for l in lines]
    t += sum(map(len, out)) + len(centered) + sum(l.count(" ") for l in out)
print(t)
print("\n".join(out[:3]))
print(centered[0])
