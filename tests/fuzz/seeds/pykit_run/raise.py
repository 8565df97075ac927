e = ValueError('again')
def f(k):
    if k == 0:
        raise e
    f(k - 1)
for i in range(300):
    try:
        f(i % 7)
    except ValueError:
        pass
try:
    f(2)
except ValueError as x:
    print(x, x.__traceback__ is not None)
