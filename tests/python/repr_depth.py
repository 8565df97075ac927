# pykit: --heap 24000000
# Containers nested deeper than the stack allows are refused with python3's
# words when written out, and the program goes on.
for make in (lambda v: [v], lambda v: (v,), lambda v: {'k': v}):
    x = None
    for i in range(100000):
        x = make(x)
    for f in (repr, str, print):
        try:
            f(x)
        except RecursionError as e:
            print(type(x).__name__, f.__name__, e)
print(repr([[[1, (2, {'a': [3]})]]]))
