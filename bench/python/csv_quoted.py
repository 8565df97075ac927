# CSV-ish parsing with quoted fields, by a character state machine.
def parse_line(line):
    fields, cur, inq, i = [], [], False, 0
    while i < len(line):
        c = line[i]
        if inq:
            if c == '"':
                if i + 1 < len(line) and line[i + 1] == '"':
                    cur.append('"')
                    i += 1
                else:
                    inq = False
            else:
                cur.append(c)
        elif c == '"':
            inq = True
        elif c == ",":
            fields.append("".join(cur))
            cur = []
        else:
            cur.append(c)
        i += 1
    fields.append("".join(cur))
    return fields
rows = ['%d,"name %d, jr.",%0.2f,"say ""hi""",%s' % (i, i, i * 1.25, "yes" if i % 2 else "no") for i in range(3000)]
t = 0
for rep in range(10):
    parsed = [parse_line(r) for r in rows]
    t += sum(float(p[2]) for p in parsed) + sum(len(p[1]) + len(p[3]) for p in parsed)
print(t, parsed[7])
