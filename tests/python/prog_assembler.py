# A two-pass assembler for a small 8-bit machine as a user would write one:
# labels, expressions, data directives, encoding with struct, the image in a
# bytearray patched through slices, a listing and a hex dump.
import struct
from collections import namedtuple

SOURCE = """
; count down from 10 and store the squares
        org  0x0200
start:  ld   a, #10          ; the counter
        ld   hl, table
loop:   push a
        call square
        st   (hl), a
        inc  hl
        pop  a
        dec  a
        jnz  loop
        jmp  done
square: ld   b, a            ; a = a * a, by repeated addition
        ld   c, a
        ld   a, #0
sq1:    add  a, b
        dec  c
        jnz  sq1
        ret
done:   halt
msg:    .text "Done: \\"squares\\"", 0
words:  .word start, done - start, -2, 0x1234
big:    .long 0xDEADBEEF, -1
table:  .fill 10, 0xFF
        .word table + 10
"""

Line = namedtuple('Line', 'number label op args')
OPS = {'ld': 0x10, 'st': 0x20, 'push': 0x30, 'pop': 0x31, 'call': 0x40, 'ret': 0x41, 'jmp': 0x42,
       'jnz': 0x43, 'inc': 0x50, 'dec': 0x51, 'add': 0x60, 'halt': 0xFF}
REGS = {'a': 0, 'b': 1, 'c': 2, 'hl': 3, '(hl)': 4}


class AsmError(Exception):
    pass


class FirstPass(dict):
    """Labels while the first pass runs: the ones not seen yet count as 0."""

    def __missing__(self, name):
        return 0


def parse(source):
    lines = []
    for number, raw in enumerate(source.splitlines(), 1):
        text = raw.split(';', 1)[0] if '"' not in raw else raw
        if not text.strip():
            continue
        label = None
        if ':' in text.split(None, 1)[0]:
            label, text = text.split(':', 1)
        parts = text.split(None, 1)
        op = parts[0].lower() if parts else None
        args = [a.strip() for a in parts[1].split(',')] if len(parts) > 1 and op != '.text' else parts[1:]
        lines.append(Line(number, label, op, args))
    return lines


def value(expr, labels, line):
    expr = expr.strip().lstrip('#')
    total, sign = 0, 1
    for token in expr.replace('-', ' - ').replace('+', ' + ').split():
        if token in '+-':
            sign = -1 if token == '-' else 1
            continue
        if token[0].isdigit():
            n = int(token, 0)
        elif token in labels or isinstance(labels, FirstPass):
            n = labels[token]
        else:
            raise AsmError('line %d: unknown symbol %r' % (line.number, token))
        total += sign * n
        sign = 1
    return total


def text_bytes(arg):
    body, _, rest = arg.rpartition('"')
    out = bytearray(body[1:].replace('\\"', '"').encode())
    out += bytes(int(x, 0) for x in rest.split(',') if x.strip())
    return out


def encode(line, labels, pc):
    op, args = line.op, line.args
    if op == 'org':
        return None
    if op == '.text':
        return text_bytes(args[0])
    if op == '.word':
        return struct.pack('<%dh' % len(args), *[value(a, labels, line) for a in args])
    if op == '.long':
        return struct.pack('<%dL' % len(args), *[value(a, labels, line) & 0xFFFFFFFF for a in args])
    if op == '.fill':
        return bytearray([value(args[1], labels, line)]) * value(args[0], labels, line)
    code = OPS.get(op)
    if code is None:
        raise AsmError('line %d: unknown instruction %r' % (line.number, op))
    out = bytearray([code])
    for a in args:
        if a.lower() in REGS:
            out.append(REGS[a.lower()])
        elif a.startswith('#'):
            out += struct.pack('<b', value(a, labels, line))
        else:
            out += struct.pack('<H', value(a, labels, line))
    return out


def assemble(source):
    lines = parse(source)
    labels, pc, origin = FirstPass(), 0, None
    for pass_number in (1, 2):
        image = bytearray()
        listing = ''
        for line in lines:
            if line.label:
                labels[line.label] = pc if pass_number == 1 else labels[line.label]
            if line.op == 'org':
                pc = origin = value(line.args[0], labels, line)
                continue
            code = encode(line, labels, pc)
            if pass_number == 2:
                listing += '%04X  %-12s %s\n' % (pc, code[:4].hex(' '), line.op)
            image += code
            pc += len(code)
        pc = origin
        labels = dict(labels)
    return image, labels, listing


image, labels, listing = assemble(SOURCE)
print(listing, end='')
print(sorted(labels.items(), key=lambda kv: kv[1]))
start = labels['table'] - 0x200
image[start:start + 10] = bytes(range(10, 0, -1))      # the table filled in, as the program would
image[start + 10:start + 12] = struct.pack('>H', 0xBEEF)
del image[-2:]
view = memoryview(image)
print(len(image), view[0], view[start:start + 3].tobytes(), struct.unpack_from('<hh', image, labels['words'] - 0x200))
for row in range(0, len(image), 16):
    chunk = image[row:row + 16]
    text = ''.join(chr(b) if 32 <= b < 127 else '.' for b in chunk)
    print('%04X: %-47s |%s|' % (0x200 + row, chunk.hex(' '), text))
for bad in ('  jmp nowhere\n', '  frob a\n'):
    try:
        assemble(bad)
    except AsmError as e:
        print('error:', e)
try:
    struct.pack('<b', 200)
except struct.error as e:
    print('struct.error:', e)
