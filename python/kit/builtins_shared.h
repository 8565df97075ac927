// What the files of the built-ins (builtins, seqops, ctors, memview, methods)
// share: the native-function macros and the helpers one of them defines for
// the others.
#pragma once

#include <string>

#include "python/kit/pk.h"

namespace pykit {

// A native function (argv[0] is self for a method); SHARED_NAT for one that
// another of these files reaches (its method tables).
#define NAT(name) static V name(int argc, V* argv, V kw)
#define SHARED_NAT(name) V name(int argc, V* argv, V kw)
#define UNUSED (void)argc, (void)argv, (void)kw

// the sorts of the built-in callables' iterators (Iter's flags)
enum { IT_ENUM = 20, IT_ZIP, IT_MAP, IT_FILTER, IT_REV };

// seqops.cpp
uint8_t* bytes_data(V v, size_t* n);
void bytearray_reserve(V bv, size_t n);
V bytearray_from(const void* p, size_t n);
void bytearray_append(V bv, const uint8_t* p, size_t n);
int byte_value(V v);
V list_extend_v(V l, V it);
V set_binop(int op, V a, V b, bool inplace);
V to_set(V it);

// builtins.cpp
SHARED_NAT(enumerate_new);
SHARED_NAT(zip_new);
SHARED_NAT(map_new);
SHARED_NAT(filter_new);
SHARED_NAT(reversed_new);
SHARED_NAT(iter_iter);
SHARED_NAT(iter_next_m);
SHARED_NAT(gen_next_m);
SHARED_NAT(gen_send_m);
SHARED_NAT(gen_throw_m);
SHARED_NAT(gen_close_m);
SHARED_NAT(b_len);
SHARED_NAT(b_repr);
SHARED_NAT(b_ascii);
SHARED_NAT(b_abs);
SHARED_NAT(b_min);
SHARED_NAT(b_max);
SHARED_NAT(b_sum);
SHARED_NAT(b_any);
SHARED_NAT(b_all);
SHARED_NAT(list_sort);
SHARED_NAT(b_sorted);
SHARED_NAT(b_isinstance);
SHARED_NAT(b_issubclass);
V attr_name(V n);
SHARED_NAT(b_getattr);
SHARED_NAT(b_setattr);
SHARED_NAT(b_delattr);
SHARED_NAT(b_hasattr);
SHARED_NAT(b_callable);
SHARED_NAT(b_chr);
SHARED_NAT(b_ord);
SHARED_NAT(b_hex);
SHARED_NAT(b_oct);
SHARED_NAT(b_bin);
SHARED_NAT(b_hash);
SHARED_NAT(b_id);
SHARED_NAT(b_iter);
SHARED_NAT(b_next);
SHARED_NAT(b_round);
SHARED_NAT(b_divmod);
SHARED_NAT(b_pow);
SHARED_NAT(b_input);
SHARED_NAT(b_globals);
SHARED_NAT(b_locals);
SHARED_NAT(b_vars);
SHARED_NAT(b_dir);
SHARED_NAT(b_format);
SHARED_NAT(b_exec);
SHARED_NAT(b_eval);
SHARED_NAT(b_compile);
SHARED_NAT(b_import);

// ctors.cpp
SHARED_NAT(int_new);
SHARED_NAT(bool_new);
SHARED_NAT(float_new);
std::string decode_bytes(V b, V enc, V errors);
V decode_to_str(V b, V enc, V errors);  // the same, made as a str
SHARED_NAT(str_new);
std::string bytes_from_any(V x, V enc, V err, const char* who);
SHARED_NAT(bytes_new);
SHARED_NAT(bytearray_new);
SHARED_NAT(bytearray_init);
SHARED_NAT(list_new);
SHARED_NAT(list_init);
SHARED_NAT(tuple_new);
void dict_update_from(V d, V src, V kw);
SHARED_NAT(dict_new);
SHARED_NAT(dict_init);
SHARED_NAT(set_new);
SHARED_NAT(set_init);
SHARED_NAT(range_new);
SHARED_NAT(slice_new);
SHARED_NAT(slice_indices_m);
SHARED_NAT(property_new);
SHARED_NAT(prop_getter);
SHARED_NAT(prop_setter);
SHARED_NAT(prop_deleter);
SHARED_NAT(prop_get);
SHARED_NAT(prop_set);
SHARED_NAT(staticmethod_new);
SHARED_NAT(classmethod_new);
SHARED_NAT(wrapm_get);

// memview.cpp
MemView* mv_live(V mv);
void memview_setitem(V o, V k, V v);
SHARED_NAT(memview_new);
SHARED_NAT(mv_itemsize_p);
SHARED_NAT(mv_format_p);
SHARED_NAT(mv_nbytes_p);
SHARED_NAT(mv_readonly_p);

}  // namespace pykit
