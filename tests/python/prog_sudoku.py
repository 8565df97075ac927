# A sudoku solver as a user would write one: the grid in a bytearray, the
# candidates as bit masks in an array seen through a memoryview, search by
# recursion, the solutions packed with struct and reported as JSON.
import json
import struct
from array import array

PUZZLES = [
    '53..7....6..195....98....6.8...6...34..8.3..17...2...6.6....28....419..5....8..79',
    '..............3.85..1.2.......5.7.....4...1...9.......5......73..2.1........4...9',
    '1....7.9..3..2...8..96..5....53..9...1..8...26....4...3......1..4......7..7...3..',
    '11.......................................................................................',
]
ALL = 0x3FE  # bits 1..9


def peers_of(cell):
    r, c = divmod(cell, 9)
    br, bc = r - r % 3, c - c % 3
    seen = []
    for k in range(9):
        for p in (r * 9 + k, k * 9 + c, (br + k // 3) * 9 + bc + k % 3):
            if p != cell and p not in seen:
                seen.append(p)
    return tuple(seen)


PEERS = [peers_of(i) for i in range(81)]


class Board:
    def __init__(self, text):
        if len(text) != 81:
            raise ValueError('a board has 81 cells, not %d' % len(text))
        self.cells = bytearray(81)
        self.masks = array('H', [ALL] * 81)
        self.view = memoryview(self.masks)
        self.steps = 0
        for i, ch in enumerate(text):
            if ch in '123456789' and not self.place(i, int(ch)):
                raise ValueError('contradiction at cell %d' % i)

    def place(self, cell, digit):
        bit = 1 << digit
        if not self.view[cell] & bit:
            return False
        self.cells[cell] = digit
        self.view[cell] = bit
        for p in PEERS[cell]:
            if self.cells[p] == digit:
                return False
            self.view[p] &= ~bit & 0xFFFF
        return True

    def copy(self):
        other = Board.__new__(Board)
        other.cells = bytearray(self.cells)
        other.masks = array('H', self.masks)
        other.view = memoryview(other.masks)
        other.steps = self.steps
        return other

    def best_cell(self):
        best, best_count = None, 10
        for i in range(81):
            if not self.cells[i]:
                count = bin(self.view[i]).count('1')
                if count == 0:
                    return i, 0
                if count < best_count:
                    best, best_count = i, count
        return best, best_count

    def text(self):
        rows = ''
        for r in range(9):
            line = self.cells[r * 9:r * 9 + 9]
            rows += ' '.join('%d%d%d' % tuple(line[k:k + 3]) for k in range(0, 9, 3)) + '\n'
        return rows


def solve(board, budget):
    board.steps += 1
    if board.steps > budget:
        return None
    cell, count = board.best_cell()
    if cell is None:
        return board
    if count == 0:
        return None
    for digit in range(1, 10):
        if board.view[cell] & (1 << digit):
            trial = board.copy()
            if trial.place(cell, digit):
                done = solve(trial, budget)
                if done is not None:
                    return done
                board.steps = trial.steps
    return None


def valid(cells):
    for unit in range(9):
        rows = set(cells[unit * 9:unit * 9 + 9])
        cols = set(cells[unit::9])
        br, bc = 3 * (unit // 3), 3 * (unit % 3)
        box = set(cells[(br + k // 3) * 9 + bc + k % 3] for k in range(9))
        if not rows == cols == box == set(range(1, 10)):
            return False
    return True


report = []
for number, puzzle in enumerate(PUZZLES):
    try:
        board = Board(puzzle)
    except ValueError as e:
        print('puzzle %d: %s' % (number, e))
        report.append({'puzzle': number, 'error': str(e)})
        continue
    given = sum(1 for c in board.cells if c)
    solved = solve(board, 2000)
    if solved is None:
        print('puzzle %d: no solution in budget' % number)
        continue
    packed = struct.pack('<81B', *solved.cells)
    half = struct.pack('>%dH' % 41, *[solved.cells[i] * 16 + solved.cells[i + 1] if i < 80 else solved.cells[i]
                                     for i in range(0, 81, 2)])
    print('puzzle %d: %d given, %d steps, valid %s' % (number, given, solved.steps, valid(solved.cells)))
    print(solved.text(), end='')
    report.append({'puzzle': number, 'given': given, 'steps': solved.steps, 'valid': valid(solved.cells),
                   'first_row': list(struct.unpack_from('<9B', packed, 0)), 'checksum': sum(half) % 65521,
                   'digits': packed[:9].hex(), 'note': 'r\u00e9solu \u2713'})
print(json.dumps(report, sort_keys=True, indent=1))
print(json.dumps({'count': len(report), 'ok': all(r.get('valid') for r in report if 'valid' in r)},
                 separators=(',', ':'), sort_keys=True, ensure_ascii=False))
