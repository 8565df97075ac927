# The errors of common mistakes (wrong operand types, calls of what is no
# function, bad indices, conversions, unpacking, formatting) with python3's
# type and text.
def t(label, f):
    try: r = f()
    except Exception as e: r = type(e).__name__ + ': ' + str(e)
    print(label, '->', repr(r))
t('seq * float', lambda: [1] * 2.0); t('str * float', lambda: 'a' * 1.5); t('int + str', lambda: 1 + 'a'); t('str + int', lambda: 'a' + 1); t('range str', lambda: range('5'))
t('list idx str', lambda: [1]['a']); t('str idx str', lambda: 'ab'['a']); t('None sub', lambda: None[0]); t('int iter', lambda: [x for x in 5]); t('unpack int', lambda: (lambda: [a, b] == 0)() if False else exec('a, b = 5'))
t('too many', lambda: exec('a, b = [1, 2, 3]')); t('not enough', lambda: exec('a, b, c = [1, 2]')); t('star not enough', lambda: exec('a, b, *c = [1]'))
t('tuple assign', lambda: exec('x = (1,); x[0] = 2')); t('unhashable', lambda: {[]: 1}); t('set unhashable', lambda: {{}}); t('dict key dict', lambda: {}[{}])
t('len int', lambda: len(5)); t('lt str int', lambda: 'a' < 1); t('list + tuple', lambda: [1] + (2,)); t('int None', lambda: int(None)); t('float None', lambda: float(None))
t('join ints', lambda: ','.join([1, 2])); t('join str', lambda: ','.join('abc')); t('join None', lambda: ','.join(None)); t('str.join not str', lambda: ', '.join(['a', None]))
t('call None', lambda: None()); t('call str', lambda: 'abc'()); t('call list', lambda: [1](0)); t('attr on int', lambda: (5).foo); t('method on None', lambda: None.upper())
t('div str', lambda: 'a' / 2); t('neg list', lambda: -[1]); t('invert float', lambda: ~1.5); t('pow str', lambda: 2 ** 'a'); t('mod list', lambda: [1] % 2); t('floordiv', lambda: 'a' // 1)
t('bitand float', lambda: 1.5 & 1); t('shift float', lambda: 1 << 1.5); t('neg shift', lambda: 1 << -1); t('shift big', lambda: 1 >> -5); t('matmul', lambda: 1 @ 2)
t('iadd list int', lambda: exec('x = [1]; x += 5')); t('dict update bad', lambda: {}.update([1])); t('dict from bad', lambda: dict([(1, 2, 3)])); t('set.add list', lambda: set().add([]))
t('list.index', lambda: [1].index(2)); t('str.index', lambda: 'a'.index('b')); t('tuple.index', lambda: (1,).index(2)); t('list.remove', lambda: [].remove(0)); t('str.find int', lambda: 'a'.find(1))
t('int() bad base', lambda: int('z', 10)); t('int float str', lambda: int('1.5')); t('int empty', lambda: int('')); t('int spaces', lambda: int('  ')); t('float empty', lambda: float(''))
t('chr big', lambda: chr(0x110000)); t('chr str', lambda: chr('a')); t('ord empty', lambda: ord('')); t('ord long', lambda: ord('ab')); t('ord int', lambda: ord(1))
t('getattr int name', lambda: getattr(1, 2)); t('setattr builtin', lambda: setattr([], 'x', 1)); t('del builtin attr', lambda: delattr([], 'append'))
t('round str', lambda: round('1.5')); t('abs str', lambda: abs('x')); t('sum str', lambda: sum('abc')); t('sum strs start', lambda: sum(['a'], 'b')); t('max int', lambda: max(5))
t('sorted none', lambda: sorted([None, 1])); t('min mixed', lambda: min(['a', 1])); t('list.sort mixed', lambda: [1, 'a'].sort())
t('next list', lambda: next([1])); t('iter int', lambda: iter(5)); t('reversed gen', lambda: reversed(x for x in [])); t('zip int', lambda: zip(1, 2)); t('map int', lambda: list(map(len, 5)))
t('enumerate int', lambda: enumerate(5)); t('filter int', lambda: filter(None, 5)); t('dict int', lambda: dict(5)); t('list int', lambda: list(5)); t('tuple int', lambda: tuple(5)); t('set int', lambda: set(5))
t('bytes str', lambda: bytes('abc')); t('bytes float', lambda: bytes(1.5)); t('bytearray str', lambda: bytearray('a')); t('b + str', lambda: b'a' + 'b'); t('str + b', lambda: 'a' + b'b')
t('in int', lambda: 1 in 5); t('str in list', lambda: 'a' in 'abc' and 1 in 'abc'); t('dict in', lambda: [] in {}); t('set in', lambda: [] in set())
t('slice step 0', lambda: [1, 2][::0]); t('str slice step 0', lambda: 'ab'[::0]); t('slice float', lambda: [1][1.5:]); t('slice str', lambda: 'ab'['a':])
t('divmod str', lambda: divmod('a', 1)); t('pow 3 float', lambda: pow(2.0, 2, 3)); t('pow neg mod', lambda: pow(2, -1, 4)); t('pow zero mod', lambda: pow(2, 2, 0))
t('hex float', lambda: hex(1.5)); t('bin str', lambda: bin('1')); t('oct none', lambda: oct(None)); t('format bad spec', lambda: format(1, 'q')); t('format str d', lambda: format('a', 'd'))
t('f-string bad spec', lambda: f'{1:q}'); t('fstr float x', lambda: f'{1.5:x}'); t('format int .2', lambda: f'{5:.2}'); t('format comma s', lambda: format('a', ','))
t('str.format missing', lambda: '{0} {1}'.format(1)); t('str.format name', lambda: '{a}'.format(1)); t('format mix', lambda: '{} {0}'.format(1, 2)); t('format attr', lambda: '{0.nope}'.format(1))
t('format idx', lambda: '{0[5]}'.format([1])); t('format key', lambda: '{0[k]}'.format({})); t('unmatched', lambda: '{'.format()); t('unmatched close', lambda: '}'.format())
t('% dict missing', lambda: '%(a)s' % {}); t('% not all', lambda: '%s' % (1, 2)); t('% bad char', lambda: '%y' % 1); t('% incomplete', lambda: '%' % ())

# an __index__ or __int__ that gives no int is refused, never read as one
import struct
class StrIndex:
    def __index__(self): return 'i'
class StrInt:
    def __int__(self): return 'n'
class GoodIndex:
    def __index__(self): return 66
def t_idx(label, f):
    try: r = f()
    except Exception as e: r = type(e).__name__ + ': ' + str(e)
    print(label, '->', repr(r))
for name, f in [('hex', hex), ('oct', oct), ('bin', bin)]:
    t_idx(name, lambda: f(StrIndex())); t_idx(name + ' good', lambda: f(GoodIndex()))
for fmt in ('%d', '%x', '%c', '%o'):
    t_idx(fmt + ' index', lambda: fmt % StrIndex()); t_idx(fmt + ' int', lambda: fmt % StrInt()); t_idx(fmt + ' good', lambda: fmt % GoodIndex())
t_idx('struct d', lambda: struct.pack('d', StrIndex())); t_idx('struct d good', lambda: struct.pack('<d', GoodIndex())); t_idx('struct i', lambda: struct.pack('i', StrIndex()))
