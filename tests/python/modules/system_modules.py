# random, time, os, sys, errno and socket: what a program can compare with
# python3 (results whose values differ by nature are checked by their type,
# range and errors).
import random, time, os, sys, errno, socket

def attempt(label, f):
    try:
        r = f()
        print(label, r)
    except Exception as e:
        # the machine raises OSError itself, with the errno, not its subclasses
        print(label, '!' + ('OSError' if isinstance(e, OSError) else type(e).__name__))

random.seed(12345)
for label, f in (('random', lambda: 0 <= random.random() < 1), ('uniform', lambda: 2 <= random.uniform(2, 3) <= 3),
                 ('uniform swapped', lambda: 2 <= random.uniform(3, 2) <= 3), ('randint', lambda: random.randint(5, 5)),
                 ('randint range', lambda: all(1 <= random.randint(1, 3) <= 3 for _ in range(50))),
                 ('randint bad', lambda: random.randint(3, 1)),
                 ('randrange 1', lambda: random.randrange(1)), ('randrange step', lambda: random.randrange(0, 10, 5) in (0, 5)),
                 ('randrange neg step', lambda: random.randrange(10, 0, -3) in (10, 7, 4, 1)), ('randrange empty', lambda: random.randrange(0)),
                 ('randrange zero step', lambda: random.randrange(0, 5, 0)), ('getrandbits', lambda: 0 <= random.getrandbits(70) < 2**70),
                 ('getrandbits 0', lambda: random.getrandbits(0)), ('getrandbits neg', lambda: random.getrandbits(-1)),
                 ('choice', lambda: random.choice('a')), ('choice empty', lambda: random.choice([])), ('choice range', lambda: random.choice(range(3, 4))),
                 ('shuffle', lambda: sorted((lambda l: (random.shuffle(l), l)[1])(list(range(10))))),
                 ('shuffle tuple', lambda: random.shuffle((1, 2))), ('seed repeat', lambda: (random.seed(7), random.random())[1] == (random.seed(7), random.random())[1]),
                 ('seed str', lambda: (random.seed('abc'), 0 <= random.random() < 1)[1])):
    attempt(label, f)

# (the machine's time() and mktime() give whole seconds and its struct_time
# has 8 fields, on purpose: modules/mod_time.py holds those)
for label, f in (('time_ns', lambda: type(time.time_ns()).__name__), ('sleep 0', lambda: time.sleep(0)), ('sleep neg', lambda: time.sleep(-1)), ('sleep str', lambda: time.sleep('1')),
                 ('gmtime 0', lambda: tuple(time.gmtime(0))[:6]), ('gmtime leap', lambda: tuple(time.gmtime(951782400))[:8]),
                 ('gmtime neg', lambda: tuple(time.gmtime(-86400))[:6])):
    attempt(label, f)

for label, f in (('sep', lambda: os.sep), ('getcwd', lambda: type(os.getcwd()).__name__), ('listdir type', lambda: type(os.listdir('.')).__name__),
                 ('stat missing', lambda: os.stat('/no/such/file')), ('remove missing', lambda: os.remove('/no/such/file')),
                 ('rmdir missing', lambda: os.rmdir('/no/such/dir')), ('mkdir existing', lambda: os.mkdir('.')),
                 ('rename missing', lambda: os.rename('/no/such', '/no/other')), ('chdir missing', lambda: os.chdir('/no/such/dir')),
                 ('listdir missing', lambda: os.listdir('/no/such/dir')), ('stat size', lambda: os.stat(__file__)[6] > 0)):
    attempt(label, f)
# the functions carry their own names, which their errors and repr show
print([f.__name__ for f in (os.chdir, os.getcwd, os.listdir, os.stat, os.mkdir, os.rmdir, os.remove, os.rename, os.replace)])
attempt('getcwd arg', lambda: os.getcwd(1))
try:
    os.stat('/no/such')
except OSError as e:
    print('OSError errno is ENOENT', e.errno == errno.ENOENT, e.args[0] == errno.ENOENT, isinstance(e, OSError))
print(errno.errorcode[errno.ENOENT], errno.errorcode[errno.EEXIST], errno.ENOENT in errno.errorcode)

for label, f in (('maxsize', lambda: sys.maxsize >= 2**31 - 1), ('byteorder', lambda: sys.byteorder), ('argv', lambda: type(sys.argv).__name__),
                 ('path', lambda: type(sys.path).__name__), ('modules', lambda: 'sys' in sys.modules), ('version_info', lambda: sys.version_info[0]), ('stdin', lambda: hasattr(sys.stdin, 'readline')),
                 ('implementation', lambda: repr(sys.implementation) == str(sys.implementation) ==
                  'namespace(%s)' % ', '.join('%s=%r' % kv for kv in vars(sys.implementation).items()))):
    attempt(label, f)
try:
    sys.exit(2)
except SystemExit as e:
    print('SystemExit', e.args, e.code if hasattr(e, 'code') else 2)

for label, f in (('pton', lambda: socket.inet_pton(socket.AF_INET, '10.0.0.255')), ('ntop', lambda: socket.inet_ntop(socket.AF_INET, b'\x7f\x00\x00\x01')),
                 ('pton bad', lambda: socket.inet_pton(socket.AF_INET, '1.2.3')), ('ntop bad', lambda: socket.inet_ntop(socket.AF_INET, b'\x01')),
                 ('consts', lambda: (socket.AF_INET != socket.AF_INET6, socket.SOCK_STREAM != socket.SOCK_DGRAM))):
    attempt(label, f)
try:
    sys.exit('bye')
except SystemExit as e:
    print('SystemExit', e.args)
# standard output is a text stream: it counts characters and refuses bytes
print(sys.stdout.write('\u00e9t\u00e9\n'))
for bad in (b'bytes', 5):
    try:
        sys.stdout.write(bad)
    except TypeError as e:
        print('TypeError', e)
sys.exit(3)
