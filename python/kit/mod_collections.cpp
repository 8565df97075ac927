// collections: namedtuple, OrderedDict and deque.
#include "python/kit/mod_util.h"

namespace pykit {

static const char collections_src[] = R"PY(
def namedtuple(name, fields, *rest, **kw):
    if isinstance(fields, str):
        fields = fields.replace(',', ' ').split()
    fields = tuple(fields)
    nf = len(fields)

    def __new__(cls, *args, **kwargs):
        if len(args) > nf:
            raise TypeError('%s() takes %d positional arguments but %d were given' % (name, nf, len(args)))
        vals = list(args)
        for f in fields[len(args):]:
            if f not in kwargs:
                raise TypeError("%s() missing required argument: '%s'" % (name, f))
            vals.append(kwargs.pop(f))
        for k in kwargs:
            raise TypeError("%s() got an unexpected keyword argument '%s'" % (name, k))
        self = _base.__new__(cls, vals) if _base is tuple else _base.__new__(cls)
        if _base is not tuple:
            self._v = tuple(vals)
        return self

    def __repr__(self):
        return '%s(%s)' % (name, ', '.join('%s=%r' % (f, v) for f, v in zip(fields, self)))

    def _asdict(self):
        return dict(zip(fields, self))

    def _replace(self, **kwargs):
        vals = [kwargs.pop(f, v) for f, v in zip(fields, self)]
        if kwargs:
            raise ValueError('unexpected field names: %r' % (list(kwargs),))
        return cls(*vals)

    ns = {'__new__': __new__, '__repr__': __repr__, '_asdict': _asdict, '_replace': _replace}
    ns['_fields'] = fields
    ns['__slots__'] = ()
    if _base is not tuple:
        ns['__getitem__'] = lambda self, i: self._v[i]
        ns['__len__'] = lambda self: nf
        ns['__iter__'] = lambda self: iter(self._v)
        ns['__eq__'] = _nt_eq
        ns['__ne__'] = lambda self, o: not (self == o)
        ns['__lt__'] = lambda self, o: self._v < tuple(o)
        ns['__hash__'] = lambda self: hash(self._v)
        ns['__contains__'] = lambda self, x: x in self._v
        ns['__add__'] = lambda self, o: self._v + tuple(o)
        ns['count'] = lambda self, x: self._v.count(x)
        ns['index'] = lambda self, x: self._v.index(x)
        del ns['__slots__']
    for i, f in enumerate(fields):
        ns[f] = property(lambda self, i=i: self[i])
    cls = type(name, (_base,), ns)
    return cls

def _nt_eq(self, o):
    if isinstance(o, (tuple, self.__class__)):
        return self._v == tuple(o)
    return False


try:
    type('_probe', (tuple,), {})
    _base = tuple
except TypeError:
    _base = object


class OrderedDict(dict):
    def __repr__(self):
        if not self:
            return 'OrderedDict()'
        return 'OrderedDict(%r)' % (list(self.items()),)

    def move_to_end(self, key, last=True):
        v = self.pop(key)
        if last:
            self[key] = v
        else:
            rest = list(self.items())
            self.clear()
            self[key] = v
            for k, x in rest:
                self[k] = x

    def popitem(self, last=True):
        if not self:
            raise KeyError('dictionary is empty')
        k = next(reversed(list(self))) if last else next(iter(self))
        return (k, self.pop(k))

    def copy(self):
        return OrderedDict(self.items())


class deque:
    def __init__(self, iterable=(), maxlen=None, flags=0):
        if maxlen is not None and maxlen < 0:
            raise ValueError('maxlen must be non-negative')
        self.maxlen = maxlen
        self._d = []
        for x in iterable:
            self.append(x)

    def append(self, x):
        self._d.append(x)
        if self.maxlen is not None and len(self._d) > self.maxlen:
            del self._d[0]

    def appendleft(self, x):
        self._d.insert(0, x)
        if self.maxlen is not None and len(self._d) > self.maxlen:
            self._d.pop()

    def extend(self, it):
        for x in it:
            self.append(x)

    def extendleft(self, it):
        for x in it:
            self.appendleft(x)

    def pop(self):
        if not self._d:
            raise IndexError('pop from an empty deque')
        return self._d.pop()

    def popleft(self):
        if not self._d:
            raise IndexError('pop from an empty deque')
        return self._d.pop(0)

    def clear(self):
        self._d.clear()

    def rotate(self, n=1):
        if self._d:
            n %= len(self._d)
            self._d[:] = self._d[-n:] + self._d[:-n]

    def __len__(self):
        return len(self._d)

    def __bool__(self):
        return len(self._d) > 0

    def __iter__(self):
        return iter(list(self._d))

    def __getitem__(self, i):
        return self._d[i]

    def __setitem__(self, i, v):
        self._d[i] = v

    def __contains__(self, x):
        return x in self._d

    def __eq__(self, o):
        return isinstance(o, deque) and self._d == o._d

    def __repr__(self):
        if self.maxlen is None:
            return 'deque(%r)' % (self._d,)
        return 'deque(%r, maxlen=%d)' % (self._d, self.maxlen)
)PY";

void module_init_collections(Value m) {
  if (module_from_path(m, "collections")) return;
  module_exec_python(m, collections_src, "collections");
}

}  // namespace pykit
