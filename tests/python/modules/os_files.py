# os over the mounted file systems: folders, listing, stat, rename, replace,
# chdir and the errors of each.
import os
import random

base = '/tmp/pykit-os-%08x' % random.getrandbits(32)
os.mkdir(base)
home = os.getcwd()
os.chdir(base)
print(os.getcwd() == base, os.listdir(), os.listdir('.'))
os.mkdir('sub')
with open('sub/a.txt', 'w') as f:
    f.write('12345')
with open('b.bin', 'wb') as f:
    f.write(bytes(300))
print(sorted(os.listdir()), os.listdir('sub'), os.listdir(base + '/sub'))
print(os.stat('sub')[0] & 0x4000 != 0, os.stat('b.bin')[0] & 0x8000 != 0, os.stat('b.bin')[6], os.stat('sub/a.txt')[6])
os.rename('sub/a.txt', 'sub/c.txt')
print(os.listdir('sub'))
with open('sub/d.txt', 'w') as f:
    f.write('new')
os.replace('sub/d.txt', 'sub/c.txt')
print(os.listdir('sub'), open('sub/c.txt').read())
os.chdir('sub')
print(os.getcwd() == base + '/sub', os.listdir())
with open('../b.bin', 'rb') as f:
    print(len(f.read()))
os.chdir('..')
print(os.getcwd() == base)
for what, f, args in (('stat', os.stat, ('nothing',)), ('mkdir', os.mkdir, ('sub',)),
                      ('chdir', os.chdir, ('b.bin',)),
                      ('remove', os.remove, ('nothing',)), ('listdir', os.listdir, ('nothing',)),
                      ('chdir', os.chdir, ('nothing',)), ('replace', os.replace, ('nothing', 'b.bin'))):
    try:
        f(*args)
        print(what, 'no error')
    except OSError as e:
        print(what, 'OSError', e.args[0])
os.remove('sub/c.txt')
os.rmdir('sub')
with open('b.bin', 'w') as f:
    f.writelines(['one\n', 'two\n'])
with open('b.bin', 'ab') as f:
    f.writelines([b'three', bytearray(b'\n')])
print(open('b.bin').readlines())
# open()'s modes as python3 checks them, each file kept open no longer than its check
for m in ['rw', 'q', 'rr', 'bt', '', '+', 'rb+', 'wt', 'ab+', 'rU', 5, 'br', 'r+b']:
    try:
        f = open('b.bin', m)
        print(repr(m), 'opened', f.read(0) if 'r' in m else '')
        f.close()
    except (ValueError, TypeError) as e:
        print(repr(m), type(e).__name__, e)
os.remove('b.bin')
print(os.listdir())
os.chdir(home)
os.rmdir(base)
print(os.getcwd() == home, os.sep)
