# An uncaught exception: output so far, then a traceback on stderr and exit 1.
def inner(x):
    return {'a': 1}[x]
def outer():
    return inner('missing')
print('before')
outer()
print('never')
