# vfs: mounting, the mount-point listing, VfsRom over a ROMFS image built
# here, reading and importing from it, and its refusals (an expected-output file).
import os
import sys
import vfs


def num(v):
    out = [v & 0x7f]
    v >>= 7
    while v:
        out.insert(0, 0x80 | (v & 0x7f))
        v >>= 7
    return bytes(out)


def rec(kind, payload):
    return num(kind) + num(len(payload)) + payload


def named(kind, name, inner):
    n = name.encode()
    return rec(kind, num(len(n)) + n + inner)


src = b"GREETING = 'hello from rom'\ndef add(a, b):\n    return a + b\n"
far = b'data kept elsewhere'
tree = (named(4, 'lib', named(5, 'rommod.py', rec(2, src)) +
                named(4, 'rompkg', named(5, '__init__.py', rec(2, b'X = 7\n')))) +
        named(5, 'note.txt', rec(2, b'line 1\nline 2\n')) +
        named(4, 'empty', b'') +
        rec(9, b'skipped record'))
# a file whose data sits after the tree, found by size and offset
far_off = len(tree) + 40
far_rec = named(5, 'far.bin', rec(3, num(len(far)) + num(far_off)))
body = tree + far_rec
body += bytes(far_off - len(body)) if far_off > len(body) else b''
image = rec(0x14A6B1, body + far)
fs = vfs.VfsRom(image)
vfs.mount(fs, '/romt')
print([m[1] for m in vfs.mount() if m[1] != '/'])
print(os.listdir('/romt'), os.listdir('/romt/lib'), os.listdir('/romt/empty'))
print(list(os.ilistdir('/romt')))
print(os.stat('/romt/note.txt')[:1], os.stat('/romt/note.txt')[6], os.stat('/romt/lib')[0])
with open('/romt/note.txt') as f:
    print(f.readlines())
with open('/romt/far.bin', 'rb') as f:
    print(f.read())
# its files are read only: a write is refused as on a file opened for reading,
# and the file reads on unchanged
for mode, data in (('r', 'X'), ('rb', b'X')):
    with open('/romt/note.txt', mode) as f:
        try:
            f.write(data)
            print(mode, 'write no error')
        except OSError as e:
            print(mode, 'write OSError', e.args)
        print(f.read(6))
sys.path.append('/romt/lib')
import rommod
import rompkg
print(rommod.GREETING, rommod.add(2, 3), rompkg.X, rommod.__file__)
os.chdir('/romt/lib')
print(os.getcwd(), os.listdir())
os.chdir('/')
print(os.getcwd())
for what, f, args in (('open w', open, ('/romt/new.txt', 'w')), ('open missing', open, ('/romt/nope',)),
                      ('open folder', open, ('/romt/lib',)), ('mkdir', os.mkdir, ('/romt/d',)),
                      ('remove', os.remove, ('/romt/note.txt',)),
                      ('replace', os.replace, ('/romt/note.txt', '/romt/n2.txt')),
                      ('listdir file', os.listdir, ('/romt/note.txt',)),
                      ('chdir file', os.chdir, ('/romt/note.txt',)), ('case', os.stat, ('/romt/LIB',)),
                      ('mount twice', vfs.mount, (fs, '/romt')), ('umount unknown', vfs.umount, ('/nothing',))):
    try:
        f(*args)
        print(what, 'no error')
    except OSError as e:
        print(what, 'OSError', e.args[0])
for bad in (b'', b'\xd2\xcd\x31\x7f', rec(0x14A6B0, b'')):
    try:
        vfs.VfsRom(bad)
        print('no error')
    except OSError as e:
        print('bad image OSError', e.args[0])
vfs.umount('/romt')
print([m[1] for m in vfs.mount() if m[1] != '/'])
try:
    os.listdir('/romt')
except OSError as e:
    print('after umount OSError', e.args[0])
print(vfs.rom_ioctl(1), vfs.rom_ioctl(5))
