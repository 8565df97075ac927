# The kit has no match statement: one is refused in so many words, and the
# name match stays an ordinary name everywhere else.
match = 1
def match_twice(match): return match * 2
print(match, match_twice(2), [match for match in [3]])
for src in ["match x:\n    case 1:\n        pass", "match (x):\n    case _: pass", "if 1:\n    match x:\n        case 2: pass",
            "match = {1:\n 2}", "match(x)\n", "match: int = 3\n", "match.x = 1\n", "match, y = 1, 2\n", "match x: pass"]:
    try:
        compile(src, '<prog>', 'exec')
        print('ok')
    except SyntaxError as e:
        print(e.msg, e.lineno)
