// collections: namedtuple, OrderedDict and deque (deque.cpp).
#include <string>
#include <tuple>
#include <utility>

#include "python/kit/mod_util.h"

namespace pykit {

// Python side of the module, run once the natives are in place. namedtuple checks the names,
// writes out __new__ with exec, and on a tuple base then swaps in _nt_native_new, keeping the
// written function as _nt_new for the calls the native hands back. _base is tuple unless this port
// refuses tuple subclasses, in which case records keep their values in _v. _getters pops the
// _field natives from globals. OrderedDict keeps dict's storage and takes move_to_end and popitem
// from the natives.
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
    if _base is tuple:
        # records are made by a native that binds the arguments itself; the
        # function written out above answers the calls it does not take
        # (errors above all), with the texts any function's binding gives
        ns['_nt_new'] = __new__
        ns['__new__'] = _nt_native_new
        # repr() calls a class's own __repr__ only when written in Python
        ns['__repr__'] = __repr__ = lambda self: _nt_repr(self)
        __repr__.__qualname__ = name + '.__repr__'
        __repr__.__name__ = '__repr__'
        ns['_asdict'] = _nt_asdict
        ns['_replace'] = _nt_replace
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
            return '%s()' % (type(self).__name__,)
        # an ordered dict that holds itself shows there as ...; the mark is
        # the instance's own, as the module may hold no mutable set
        if '_in_repr' in self.__dict__:
            return '...'
        self._in_repr = True
        try:
            return '%s(%r)' % (type(self).__name__, list(self.items()))
        finally:
            del self._in_repr

    move_to_end = _od_move_to_end
    popitem = _od_popitem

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
  // When namedtuple's Python code calls this, its back frame belongs to the code that called
  // namedtuple. With no frame, or with globals that lack __name__, the answer is '__main__'.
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
  // The length check guards a record with fewer items than I, which then goes through getitem like
  // any other object.
  if (kind_of(self) == K_TUPLE && P<Tuple>(self)->len > uint32_t(I)) return P<Tuple>(self)->items[I];
  return getitem(self, mk_small(I));
}

// Registers one native per index as _field0, _field1 and so on, plus _NGETTERS with their count.
// The names are static, so each c_str() stays valid after the call.
template <int... I>
static void add_field_getters(Value m, std::integer_sequence<int, I...>) {
  static const std::string names[] = {("_field" + std::to_string(I))...};
  static const NativeFn fns[] = {field_get<I>...};
  for (size_t i = 0; i < sizeof...(I); i++) module_add_function(m, names[i].c_str(), fns[i], 1, 1);
  module_set(m, "_NGETTERS", mk_small(sizeof...(I)));
}

// ---- namedtuple's records ------------------------------------------------------------
static V nt_spec_name;  // "_nt_new": the class's __new__ written in Python

// A namedtuple class's __new__: the arguments bound to the fields (by place,
// by name, then the defaults) and the record made, with no Python run. What
// does not bind goes to the class's __new__ written in Python, which raises
// as any function's binding does.
static V nt_new(int argc, V* argv, V kw) {
  V cls = argv[0];
  // Found along the class's MRO, so a subclass of a record class finds its base's _nt_new; it must
  // be a Python function for its code and defaults to be read.
  V f = kind_of(cls) == K_TYPE ? type_lookup(P<Type>(cls), nt_spec_name) : 0;
  if (!f || kind_of(f) != K_FUNC) {
    // the class is no record's: refused as tuple.__new__ refuses it
    if (kind_of(cls) != K_TYPE) throwf(e_TypeError, "tuple.__new__(X): X is not a type object (%s)", type_name(cls));
    std::string n = type_name_s(P<Type>(cls));
    throwf(e_TypeError, "tuple.__new__(%s): %s is not a subtype of tuple", n.c_str(), n.c_str());
  }
  Type* t = P<Type>(cls);
  Func* fn = P<Func>(f);
  // argcount counts _cls: fields x and y give __new__(_cls, x, y), argcount 3, nf 2.
  uint32_t nf = uint32_t(fn->code->argcount) - 1;
  uint32_t given = uint32_t(argc - 1);
  // Too many positionals, a class that is no tuple subtype, or more than 255 fields (vals holds
  // 256) are left to the Python function, which binds or raises as usual.
  if (!issubtype(t, &t_tuple) || given > nf || nf > 255) return call_fn(f, argc, argv, kw);
  V vals[256];
  for (uint32_t i = 0; i < given; i++) vals[i] = argv[i + 1];
  // 0 marks a field not yet bound; the keyword and default passes fill only these.
  for (uint32_t i = given; i < nf; i++) vals[i] = 0;
  if (kw && P<Dict>(kw)->used) {
    Tuple* names = P<Tuple>(fn->code->varnames);
    uint32_t pos = 0;
    V k, v;
    while (dict_next(kw, &pos, &k, &v)) {
      uint32_t i = 0;
      while (i < nf && !(names->items[i + 1] == k || (kind_of(k) == K_STR && str_eq(names->items[i + 1], k)))) i++;
      // An unknown keyword, or one naming a field already given, lets the Python function raise
      // its error.
      if (i == nf || vals[i]) return call_fn(f, argc, argv, kw);
      vals[i] = v;
    }
  }
  if (given < nf || kw) {
    // Defaults cover the last nd fields. With nf = 3 and nd = 1, field 2 takes defaults[2 + 1 - 3]
    // = defaults[0]; a missing field 0 fails 0 + 1 < 3 and goes to Python for the "missing
    // argument" error.
    uint32_t nd = fn->defaults && kind_of(fn->defaults) == K_TUPLE ? P<Tuple>(fn->defaults)->len : 0;
    for (uint32_t i = 0; i < nf; i++) {
      if (vals[i]) continue;
      if (i + nd < nf) return call_fn(f, argc, argv, kw);
      vals[i] = P<Tuple>(fn->defaults)->items[i + nd - nf];
    }
  }
  // a tuple subclass's instance: one more slot after the items holds its __dict__
  Tuple* r = static_cast<Tuple*>(gc_alloc(sizeof(Tuple) + (nf + 1) * sizeof(V), K_TUPLE, t));
  // Every one of the nf items is bound at this point; the extra slot is left to the allocator.
  r->len = nf;
  for (uint32_t i = 0; i < nf; i++) r->items[i] = vals[i];
  return VP(r);
}

static V fields_name;  // "_fields"

// The fields of a record's class (found along its MRO), and the class that
// names them (whose name python3's errors give).
static Tuple* record_fields(V self, Type** owner) {
  // Walks the MRO, so a subclass without _fields of its own uses its base's; owner is the class
  // whose dict holds the tuple.
  Type* t = type_of(self);
  Tuple* mro = P<Tuple>(t->mro);
  for (uint32_t i = 0; i < mro->len; i++) {
    V f = dict_lookup_str(P<Type>(mro->items[i])->dict, fields_name);
    if (f && kind_of(f) == K_TUPLE) {
      if (owner) *owner = P<Type>(mro->items[i]);
      return P<Tuple>(f);
    }
  }
  throwf(e_AttributeError, "'%s' object has no attribute '_fields'", type_name(self));
}

// The record's items: its own as a tuple's, whatever __getitem__ it has.
static Tuple* record_items(V self) {
  // The object-based records (non-tuple _base) keep their values elsewhere and are refused here;
  // only tuple records bind these natives.
  if (kind_of(self) != K_TUPLE) throwf(e_TypeError, "a namedtuple's method needs a tuple, not '%s'", type_name(self));
  return P<Tuple>(self);
}

static V nt_repr(int, V* argv, V) {
  Tuple* f = record_fields(argv[0], nullptr);
  Tuple* v = record_items(argv[0]);
  std::string s = str_s(type_of(argv[0])->name) + "(";
  // Stops at the shorter of names and items, so a subclass that names more fields than it holds
  // never reads past the items.
  for (uint32_t i = 0; i < f->len && i < v->len; i++) {
    if (i) s += ", ";
    s += str_s(f->items[i]) + "=" + repr_s(v->items[i]);
  }
  return mkstr(s + ")");
}

static V nt_asdict(int, V* argv, V) {
  Tuple* f = record_fields(argv[0], nullptr);
  Tuple* v = record_items(argv[0]);
  V d = mkdict();
  // Keys go in field order, so the dict keeps that order.
  for (uint32_t i = 0; i < f->len && i < v->len; i++) dict_store(d, f->items[i], v->items[i]);
  return d;
}

// A new record of the same class with the fields named changed; it is made
// by calling the class, as its own __new__ may want to see.
static V nt_replace(int argc, V* argv, V kw) {
  Type* owner = nullptr;
  Tuple* f = record_fields(argv[0], &owner);
  // argc counts the record, so r._replace(1) reports "takes 1 positional argument but 2 were
  // given", as a Python method would.
  if (argc > 1)
    throwf(e_TypeError, "%s._replace() takes 1 positional argument but %d were given", str_s(owner->name).c_str(), argc);
  Tuple* v = record_items(argv[0]);
  uint32_t n = std::min(f->len, v->len);
  // Capped to fit vals; on a wider record the names past 255 count as unexpected.
  if (n > 255) n = 255;
  V vals[256];
  for (uint32_t i = 0; i < n; i++) vals[i] = v->items[i];
  if (kw && P<Dict>(kw)->used) {
    V unexpected = 0;
    uint32_t pos = 0;
    V k, x;
    while (dict_next(kw, &pos, &k, &x)) {
      uint32_t i = 0;
      while (i < n && !(f->items[i] == k || (kind_of(k) == K_STR && str_eq(f->items[i], k)))) i++;
      if (i < n) {
        vals[i] = x;
      } else {
        if (!unexpected) unexpected = mklist(0);
        list_push(unexpected, k);
      }
    }
    // Every unknown name is gathered in keyword order before one ValueError lists them all.
    if (unexpected) throwf(e_ValueError, "Got unexpected field names: %s", repr_s(unexpected).c_str());
  }
  // The class is called with the values by position, so any __new__ the class or a subclass
  // defines runs on the new record.
  return type_call(type_of(argv[0]), int(n), vals, 0);
}

// ---- OrderedDict's own methods -------------------------------------------------------
static V last_name;  // "last"

// The ordered dict a method was called on: a dict at least, whatever it is
// called through.
static V od_self(V* argv, const char* fn) {
  // Only a dict kind is checked here, so a plain dict passed to the unbound method is accepted.
  if (kind_of(argv[0]) != K_DICT)
    throwf(e_TypeError, "descriptor '%s' for 'collections.OrderedDict' objects doesn't apply to a '%s' object", fn,
           type_name(argv[0]));
  return argv[0];
}

// The `last` argument of move_to_end and popitem (at place `at`): true
// unless given; a keyword that is not `last` goes to the full check.
static bool last_arg(int argc, V* argv, V kw, const char* fn, int at) {
  // popitem (last at 1) accepts only 'last' as a keyword; move_to_end also accepts 'key'. kw_check
  // raises on any other name.
  auto check = [&] {
    if (at == 1) kw_check(kw, {"last"}, fn, argc - 1);
    else kw_check(kw, {"key", "last"}, fn, argc - 1);
  };
  // last given by position: keywords are checked only so that a repeat or an unknown name raises.
  if (argc > at) {
    if (kw && P<Dict>(kw)->used) check();
    return truth(argv[at]);
  }
  if (!kw || !P<Dict>(kw)->used) return true;
  // Fast path for the usual single keyword last=..., compared by text with the interned name.
  if (P<Dict>(kw)->used == 1) {
    uint32_t pos = 0;
    V k, v;
    dict_next(kw, &pos, &k, &v);
    if (kind_of(k) == K_STR && str_same_text(P<Str>(k), P<Str>(last_name))) return truth(v);
  }
  check();
  return truth(arg_or_kw(argc, argv, at, kw, "last", TRUE_()));
}

// The key's entry moved to the end (or the start) in place.
static V od_move_to_end(int argc, V* argv, V kw) {
  V d = od_self(argv, "move_to_end");
  // Positional and keyword arguments share one budget of two: move_to_end('a', True, last=False)
  // counts 3 and raises.
  int nkw = kw ? int(P<Dict>(kw)->used) : 0;
  if (argc - 1 + nkw > 2) throwf(e_TypeError, "move_to_end() takes at most 2 arguments (%d given)", argc - 1 + nkw);
  if (argc < 2 && !kw_get(kw, "key")) throwf(e_TypeError, "move_to_end() missing required argument 'key' (pos 1)");
  if (argc < 3 && kw && P<Dict>(kw)->used) kw_check(kw, {"key", "last"}, "move_to_end", argc - 1);
  bool last = last_arg(argc, argv, kw, "move_to_end", 2);
  V key = argc > 1 ? argv[1] : kw_get(kw, "key");
  // A key that is absent leaves the order as it was and raises KeyError(key).
  if (!dict_move_to_end(d, key, last)) return soft_raise(make_exc(e_KeyError, tuple_of({key})));
  return NONE();
}

// The last (or first) item taken out, its key not hashed again.
static V od_popitem(int argc, V* argv, V kw) {
  V d = od_self(argv, "popitem");
  int nkw = kw ? int(P<Dict>(kw)->used) : 0;
  // With no positional argument the message speaks of a keyword, as python3's does.
  if (argc - 1 + nkw > 1)
    throwf(e_TypeError, argc == 1 ? "popitem() takes at most 1 keyword argument (%d given)" : "popitem() takes at most 1 argument (%d given)",
           argc - 1 + nkw);
  bool last = last_arg(argc, argv, kw, "popitem", 1);
  Dict* t = P<Dict>(d);
  // Tested first so that the scan below always has a live entry to find.
  if (!t->used) return soft_raise(make_exc(e_KeyError, tuple_of({mkstr("dictionary is empty")})));
  // Dropped entries leave empty keys in the entry array, so the scan skips those holes from the
  // end, or from the start when last is false.
  uint32_t i = last ? t->nent - 1 : 0;
  while (!t->ent[i].key) last ? i-- : i++;
  // The value is read with read_binding before the entry is dropped.
  V r = tuple_of({t->ent[i].key, read_binding(&t->ent[i].val)});
  dict_drop_entry(d, i);
  // the front's taken-out entries are closed up before they grow many
  if (!last && i >= 32) dict_pack(d);
  return r;
}

V deque_type_make();  // deque.cpp

// The interned names are set before any native can run; natives and deque are set before
// collections_src runs, since that source names them at top level and in class bodies.
void module_init_collections(Value m) {
  module_add_function(m, "_caller_module", caller_module, 0, 0);
  module_set(m, "deque", deque_type_make());
  nt_spec_name = intern("_nt_new");
  last_name = intern("last");
  fields_name = intern("_fields");
  for (auto [name, fn, kw] : {std::tuple<const char*, NativeFn, bool>{"__repr__", nt_repr, false}, {"_asdict", nt_asdict, false},
                              {"_replace", nt_replace, true}}) {
    // _replace (name[1] is 'r') takes any number of positionals so that nt_replace can report the
    // count itself; __repr__ and _asdict take only the record.
    V f = mknative(name, fn, 1, name[1] == 'r' ? -1 : 1, kw);
    O(f)->flags = 1;  // a method: bound to the record it is read from
    P<Native>(f)->module = m;
    // The keys are _nt_repr, _nt_asdict and _nt_replace, the names the Python source uses.
    module_set(m, (std::string("_nt") + (name[0] == '_' && name[1] == '_' ? "_repr" : name)).c_str(), f);
  }
  V nw = mknative("__new__", nt_new, 1, -1, true);
  P<Native>(nw)->module = m;
  module_set(m, "_nt_native_new", nw);
  for (auto [name, fn] : {std::pair<const char*, NativeFn>{"move_to_end", od_move_to_end}, {"popitem", od_popitem}}) {
    V f = mknative(name, fn, 1, -1, true);
    O(f)->flags = 1;  // a method: bound to the ordered dict it is read from
    P<Native>(f)->module = m;
    module_set(m, name[0] == 'm' ? "_od_move_to_end" : "_od_popitem", f);
  }
  // Sixteen index natives: namedtuple gives fields 0 to 15 a native getter and later fields a
  // Python lambda.
  add_field_getters(m, std::make_integer_sequence<int, 16>());
  module_exec_python(m, collections_src, "collections");
}

}  // namespace pykit
