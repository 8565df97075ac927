# Conway's game of life: living cells are shown reversed.
import velka
import random

W, H = 40, 24


def main():
    velka.pen(1, 0)
    velka.cls()
    cells = [[random.randint(0, 3) == 0 for x in range(W)] for y in range(H)]
    while velka.get() == 0:
        for y in range(H):
            row = cells[y]
            for x in range(W):
                velka.setattrib(x, y, row[x])
        new = []
        for y in range(H):
            up, row, down = cells[y - 1], cells[y], cells[(y + 1) % H]
            line = []
            for x in range(W):
                l, r = x - 1, (x + 1) % W
                n = up[l] + up[x] + up[r] + row[l] + row[r] + down[l] + down[x] + down[r]
                line.append(n == 3 or (n == 2 and row[x]))
            new.append(line)
        cells = new
