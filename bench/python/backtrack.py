# Backtracking: n-queens count and a sudoku solver.
def queens(n):
    cols = [False] * n
    d1 = [False] * (2 * n)
    d2 = [False] * (2 * n)
    count = 0
    def place(r):
        nonlocal count
        if r == n:
            count += 1
            return
        for c in range(n):
            if not cols[c] and not d1[r + c] and not d2[r - c + n]:
                cols[c] = d1[r + c] = d2[r - c + n] = True
                place(r + 1)
                cols[c] = d1[r + c] = d2[r - c + n] = False
    place(0)
    return count

PUZZLE = ("530070000600195000098000060800060003400803001700020006060000280000419005000080079")

def solve(grid):
    for i in range(81):
        if grid[i] == 0:
            r, c = divmod(i, 9)
            br, bc = 3 * (r // 3), 3 * (c // 3)
            used = set(grid[r * 9:r * 9 + 9])
            used.update(grid[c::9])
            for rr in range(br, br + 3):
                used.update(grid[rr * 9 + bc:rr * 9 + bc + 3])
            for v in range(1, 10):
                if v not in used:
                    grid[i] = v
                    if solve(grid):
                        return True
            grid[i] = 0
            return False
    return True

print([queens(n) for n in range(4, 10)])
g = [int(ch) for ch in PUZZLE]
for k in range(8):
    g = [int(ch) for ch in PUZZLE]
    solve(g)
print("".join(map(str, g)))
