// collections: namedtuple, OrderedDict and deque (deque.cpp).
#include <string>
#include <utility>

#include "python/kit/mod_util.h"

namespace pykit {

static const char collections_src[] = R"PY(
_KEYWORDS = ('False', 'None', 'True', 'and', 'as', 'assert', 'async', 'await', 'break', 'class',
             'continue', 'def', 'del', 'elif', 'else', 'except', 'finally', 'for', 'from', 'global',
             'if', 'import', 'in', 'is', 'lambda', 'nonlocal', 'not', 'or', 'pass', 'raise', 'return',
             'try', 'while', 'with', 'yield')


def namedtuple(name, fields, *, rename=False, defaults=None, module=None):
    name = str(name)
    if isinstance(fields, str):
        fields = fields.replace(',', ' ').split()
    fields = [str(f) for f in fields]
    if rename:
        seen = set()
        for i, f in enumerate(fields):
            if not f.isidentifier() or f in _KEYWORDS or f.startswith('_') or f in seen:
                fields[i] = '_%d' % i
            seen.add(fields[i])
    for f in [name] + fields:
        if not isinstance(f, str) or not f.isidentifier():
            raise ValueError('Type names and field names must be valid identifiers: %r' % (f,))
        if f in _KEYWORDS:
            raise ValueError('Type names and field names cannot be a keyword: %r' % (f,))
    seen = set()
    for f in fields:
        if f.startswith('_') and not rename:
            raise ValueError('Field names cannot start with an underscore: %r' % (f,))
        if f in seen:
            raise ValueError('Encountered duplicate field name: %r' % (f,))
        seen.add(f)
    fields = tuple(fields)
    nf = len(fields)
    if defaults is not None:
        defaults = tuple(defaults)
        if len(defaults) > nf:
            raise TypeError('Got more default values than field names')
    # __new__ is written out with the fields as its parameters, so calls bind
    # (and fail) as any function's do
    args = ', '.join(fields)
    env = {'_base': _base, '_defaults': defaults}
    params = list(fields)
    for i in range(len(defaults or ())):
        params[nf - len(defaults) + i] += '=_defaults[%d]' % i
    if _base is tuple:
        body = 'return _base.__new__(_cls, (%s))' % (args + ',' if nf else '')
    else:
        body = 'self = _base.__new__(_cls)\n    self._v = (%s)\n    return self' % (args + ',' if nf else '')
    exec('def __new__(_cls%s):\n    %s\n' % (''.join(', ' + p for p in params), body), env)
    __new__ = env['__new__']
    __new__.__qualname__ = name + '.__new__'

    def __repr__(self):
        return '%s(%s)' % (type(self).__name__, ', '.join('%s=%r' % (f, v) for f, v in zip(fields, self)))

    def _asdict(self):
        return dict(zip(fields, self))

    def _replace(self, **kwargs):
        vals = [kwargs.pop(f, v) for f, v in zip(fields, self)]
        if kwargs:
            raise ValueError('Got unexpected field names: %r' % (list(kwargs),))
        return type(self)(*vals)

    def _make(cls, iterable):
        vals = tuple(iterable)
        if len(vals) != nf:
            raise TypeError('Expected %d arguments, got %d' % (nf, len(vals)))
        if _base is tuple:
            return _base.__new__(cls, vals)
        self = _base.__new__(cls)
        self._v = vals
        return self

    for f in (__repr__, _asdict, _replace, _make):
        f.__qualname__ = name + '.' + f.__name__
    ns = {'__new__': __new__, '__repr__': __repr__, '_asdict': _asdict, '_replace': _replace,
          '_make': classmethod(_make),
          '__doc__': '%s(%s)' % (name, ', '.join(fields))}
    ns['__module__'] = _caller_module() if module is None else module
    ns['_fields'] = fields
    ns['_field_defaults'] = dict(zip(fields[nf - len(defaults):], defaults)) if defaults else {}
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
    # a field is read by a native that takes the tuple's item straight, with
    # no Python call; records wider than the natives take a function
    for i, f in enumerate(fields):
        get = _getters[i] if i < len(_getters) else (lambda self, i=i: self[i])
        ns[f] = property(get, _nt_set, _nt_del, 'Alias for field number %d' % i)
    cls = type(name, (_base,), ns)
    return cls

_getters = tuple(globals().pop('_field%d' % i) for i in range(globals().pop('_NGETTERS')))


def _nt_set(self, v):
    raise AttributeError("can't set attribute")

def _nt_del(self):
    raise AttributeError("can't delete attribute")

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
        # an ordered dict that holds itself shows there as ...; the mark is
        # the instance's own, as the module may hold no mutable set
        if '_in_repr' in self.__dict__:
            return '...'
        self._in_repr = True
        try:
            return 'OrderedDict(%r)' % (list(self.items()),)
        finally:
            del self._in_repr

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

    # two ordered dicts are equal only in the same order; with a plain dict
    # order does not count
    def __eq__(self, o):
        if isinstance(o, OrderedDict):
            return dict.__eq__(self, o) and list(self) == list(o)
        return dict.__eq__(self, o)

    def __ne__(self, o):
        return not self == o

    def __or__(self, o):
        return _merged(self, o) if isinstance(o, dict) else NotImplemented

    def __ror__(self, o):
        return _merged(o, self) if isinstance(o, dict) else NotImplemented

    def __ior__(self, o):
        self.update(o)
        return self


def _merged(a, b):
    r = OrderedDict(a)
    r.update(b)
    return r


)PY";

// The __name__ of the module whose code called namedtuple (the frame below
// the running one), which the class names as its own.
static Value caller_module(int, Value*, Value) {
  Frame* f = S.frame;
  V name = f && f->back ? dict_lookup_str(f->back->globals, intern("__name__")) : 0;
  return name ? name : from_str("__main__");
}

// Field I of a namedtuple: the tuple's own item, whatever __getitem__ a
// subclass defines (as python3 reads it); the object-based records of a
// port without tuple subclasses go through indexing.
template <int I>
static Value field_get(int, Value* argv, Value) {
  V self = argv[0];
  if (kind_of(self) == K_TUPLE && P<Tuple>(self)->len > uint32_t(I)) return P<Tuple>(self)->items[I];
  return getitem(self, mk_small(I));
}

template <int... I>
static void add_field_getters(Value m, std::integer_sequence<int, I...>) {
  static const std::string names[] = {("_field" + std::to_string(I))...};
  static const NativeFn fns[] = {field_get<I>...};
  for (size_t i = 0; i < sizeof...(I); i++) module_add_function(m, names[i].c_str(), fns[i], 1, 1);
  module_set(m, "_NGETTERS", mk_small(sizeof...(I)));
}

V deque_type_make();  // deque.cpp

void module_init_collections(Value m) {
  module_add_function(m, "_caller_module", caller_module, 0, 0);
  module_set(m, "deque", deque_type_make());
  add_field_getters(m, std::make_integer_sequence<int, 16>());
  module_exec_python(m, collections_src, "collections");
}

}  // namespace pykit
