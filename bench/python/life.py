# Conway's game of life on a list of lists, with a toroidal board.
W, H = 48, 48
board = [[0] * W for _ in range(H)]
for (r, c) in [(1, 2), (2, 3), (3, 1), (3, 2), (3, 3)]:
    board[r][c] = 1
for r in range(20, 30):
    for c in range(20, 30):
        board[r][c] = (r * 7 + c * 3) % 5 == 0

def step(b):
    new = []
    for r in range(H):
        up = b[r - 1]
        row = b[r]
        down = b[(r + 1) % H]
        out = []
        for c in range(W):
            l = c - 1
            rr = (c + 1) % W
            n = up[l] + up[c] + up[rr] + row[l] + row[rr] + down[l] + down[c] + down[rr]
            if n == 3 or (n == 2 and row[c]):
                out.append(1)
            else:
                out.append(0)
        new.append(out)
    return new

pop = []
for gen in range(240):
    board = step(board)
    pop.append(sum(map(sum, board)))
print(pop)
print("\n".join("".join("#" if x else "." for x in row) for row in board[:8]))
