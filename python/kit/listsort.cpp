// list.sort() and sorted(): each key made once, then a stable merge sort
// that takes runs already in order (or in reverse) as they are and compares
// keys of one built-in kind without the general comparison protocol.
#include <algorithm>
#include <vector>

#include "python/kit/pk.h"

namespace pykit {
namespace {

// Keys of one kind compare directly; any other mix goes through order3 and
// then the comparison protocol (a class's own __lt__ included).
struct LtSmall {
  bool operator()(V a, V b) const { return small_val(a) < small_val(b); }
};
struct LtFloat {
  bool operator()(V a, V b) const { return P<Float>(a)->d < P<Float>(b)->d; }
};
struct LtStr {
  bool operator()(V a, V b) const { return str_order(P<Str>(a), P<Str>(b)) == ORD_LT; }
};
// Tuples item by item: small ints and strs compared here, and at the first
// pair of any other kind the general comparison of the two tuples.
struct LtTuple {
  bool operator()(V a, V b) const {
    Tuple* x = P<Tuple>(a);
    Tuple* y = P<Tuple>(b);
    uint32_t n = std::min(x->len, y->len);
    for (uint32_t i = 0; i < n; i++) {
      V p = x->items[i], q = y->items[i];
      if (p == q) continue;
      if (is_small(p) && is_small(q)) return small_val(p) < small_val(q);  // unequal
      if (is_small(p) || is_small(q) || O(p)->type != &t_str || O(q)->type != &t_str) return compare(a, b, CMP_LT);
      int c = str_order(P<Str>(p), P<Str>(q));
      if (c != ORD_EQ) return c == ORD_LT;
    }
    return x->len < y->len;
  }
};
struct LtAny {
  bool operator()(V a, V b) const { return compare(a, b, CMP_LT); }
};

// Runs shorter than this are made up to it by insertion.
const size_t MINRUN = 32;

// Sorts keys k[0..n), moving v (when there are values) with them; tk and
// tv have room for n / 2 + 1 each. Only `<` is asked, always as
// lt(later, earlier), and a later key goes before an earlier one only when
// it is less: equal keys keep their order. When a comparison raises, every
// key (and value) is still in the arrays, in some order.
template <class Lt, bool VALS>
class Merger {
 public:
  Merger(V* k, V* v, V* tk, V* tv) : k_(k), v_(v), tk_(tk), tv_(tv) {}

  void sort(size_t n) {
    // where each run starts, and n: every run but the last is MINRUN long
    // at least (a short list's few on the stack)
    size_t few[64];
    std::vector<size_t> many;
    size_t* bounds = few;
    if (n / MINRUN + 2 > sizeof few / sizeof few[0]) {
      many.resize(n / MINRUN + 2);
      bounds = many.data();
    }
    size_t nb = 0;
    for (size_t lo = 0; lo < n;) {
      size_t r = run(lo, n);
      if (r < MINRUN && lo + r < n) {
        size_t e = std::min(n, lo + MINRUN);
        insert(lo, lo + r, e);
        r = e - lo;
      }
      bounds[nb++] = lo;
      lo += r;
    }
    bounds[nb++] = n;
    // merge neighbouring runs, pass by pass, until one is left
    while (nb > 2) {
      size_t m = nb - 1, w = 0;
      for (size_t r = 0; r < m; r += 2) {
        if (r + 1 < m) merge(bounds[r], bounds[r + 1], bounds[r + 2]);
        bounds[w++] = bounds[r];
      }
      bounds[w++] = n;
      nb = w;
    }
  }

 private:
  V* k_;
  V* v_;
  V* tk_;
  V* tv_;
  Lt lt_;

  void move(size_t to, size_t from) {
    k_[to] = k_[from];
    if (VALS) v_[to] = v_[from];
  }

  // The length of the run from lo: keys in order, or strictly descending
  // ones, which are turned round (no two are equal, so none passes another).
  size_t run(size_t lo, size_t n) {
    if (lo + 1 >= n) return n - lo;
    size_t j = lo + 2;
    if (lt_(k_[lo + 1], k_[lo])) {
      while (j < n && lt_(k_[j], k_[j - 1])) j++;
      std::reverse(k_ + lo, k_ + j);
      if (VALS) std::reverse(v_ + lo, v_ + j);
    } else {
      while (j < n && !lt_(k_[j], k_[j - 1])) j++;
    }
    return j - lo;
  }

  // [lo, from) is in order: the keys up to e join it one by one, each after
  // the keys it is not less than (found before anything moves).
  void insert(size_t lo, size_t from, size_t e) {
    for (size_t i = from; i < e; i++) {
      V x = k_[i];
      size_t a = lo, b = i;
      while (a < b) {
        size_t mid = a + (b - a) / 2;
        if (lt_(x, k_[mid])) b = mid;
        else a = mid + 1;
      }
      if (a == i) continue;
      V xv = VALS ? v_[i] : 0;
      memmove(k_ + a + 1, k_ + a, (i - a) * sizeof(V));
      k_[a] = x;
      if (VALS) {
        memmove(v_ + a + 1, v_ + a, (i - a) * sizeof(V));
        v_[a] = xv;
      }
    }
  }

  // Merges the runs [lo, mid) and [mid, hi).
  void merge(size_t lo, size_t mid, size_t hi) {
    if (!lt_(k_[mid], k_[mid - 1])) return;  // already in order
    // the left keys not greater than the first right one stay where they
    // are, and so do the right keys not less than the last left one
    size_t a = lo, b = mid;
    V first = k_[mid];
    while (a < b) {
      size_t m = a + (b - a) / 2;
      if (lt_(first, k_[m])) b = m;
      else a = m + 1;
    }
    lo = a;
    V last = k_[mid - 1];
    a = mid, b = hi;
    while (a < b) {
      size_t m = a + (b - a) / 2;
      if (lt_(k_[m], last)) a = m + 1;
      else b = m;
    }
    hi = a;
    if (mid - lo <= hi - mid) merge_low(lo, mid, hi);
    else merge_high(lo, mid, hi);
  }

  // The left run (the shorter) aside, merged from the front.
  void merge_low(size_t lo, size_t mid, size_t hi) {
    size_t nl = mid - lo;
    memcpy(tk_, k_ + lo, nl * sizeof(V));
    if (VALS) memcpy(tv_, v_ + lo, nl * sizeof(V));
    size_t i = 0, j = mid, o = lo;
    try {
      while (i < nl && j < hi) {
        if (lt_(k_[j], tk_[i])) {
          move(o++, j++);
        } else {
          k_[o] = tk_[i];
          if (VALS) v_[o] = tv_[i];
          o++, i++;
        }
      }
    } catch (...) {
      put_back_low(o, i, nl);
      throw;
    }
    put_back_low(o, i, nl);
  }
  // The left keys still aside fill the gap before the right ones left.
  void put_back_low(size_t o, size_t i, size_t nl) {
    memcpy(k_ + o, tk_ + i, (nl - i) * sizeof(V));
    if (VALS) memcpy(v_ + o, tv_ + i, (nl - i) * sizeof(V));
  }

  // The right run (the shorter) aside, merged from the back.
  void merge_high(size_t lo, size_t mid, size_t hi) {
    size_t nr = hi - mid;
    memcpy(tk_, k_ + mid, nr * sizeof(V));
    if (VALS) memcpy(tv_, v_ + mid, nr * sizeof(V));
    // counts rather than indices: i left keys not yet placed, j right ones
    size_t i = mid - lo, j = nr, o = hi;
    try {
      while (i && j) {
        if (lt_(tk_[j - 1], k_[lo + i - 1])) {
          move(--o, lo + --i);
        } else {
          --o, --j;
          k_[o] = tk_[j];
          if (VALS) v_[o] = tv_[j];
        }
      }
    } catch (...) {
      put_back_high(lo + i, j);
      throw;
    }
    put_back_high(lo + i, j);
  }
  void put_back_high(size_t at, size_t j) {
    memcpy(k_ + at, tk_, j * sizeof(V));
    if (VALS) memcpy(v_ + at, tv_, j * sizeof(V));
  }
};

template <bool VALS>
void sort_keys(V* k, V* v, V* tk, V* tv, size_t n) {
  bool small = true, flt = true, str = true, tup = true;
  for (size_t i = 0; i < n && (small || flt || str || tup); i++) {
    V x = k[i];
    bool s = is_small(x);
    small = small && s;
    flt = flt && !s && O(x)->type == &t_float;
    str = str && !s && O(x)->type == &t_str;
    tup = tup && !s && O(x)->type == &t_tuple;
  }
  if (small) Merger<LtSmall, VALS>(k, v, tk, tv).sort(n);
  else if (flt) Merger<LtFloat, VALS>(k, v, tk, tv).sort(n);
  else if (str) Merger<LtStr, VALS>(k, v, tk, tv).sort(n);
  else if (tup) Merger<LtTuple, VALS>(k, v, tk, tv).sort(n);
  else Merger<LtAny, VALS>(k, v, tk, tv).sort(n);
}

}  // namespace

void list_sort_impl(V l, V key, bool reverse) {
  List* lst = P<List>(l);
  uint32_t n = lst->len;
  if (n == 0) return;
  size_t half = n / 2 + 1;
  // the working room first, while the list is whole: a MemoryError leaves it as it was
  Raw* volatile work = raw_alloc((key ? size_t(n) + 2 * half : half) * sizeof(V), true);
  V* w = reinterpret_cast<V*>(work->data);
  // While it is sorted, the list is empty to whatever the keys or the
  // comparisons run: its items are here. Whatever it holds at the end was
  // put there meanwhile, and is dropped for them.
  struct Detach {
    V l;
    V* items;
    uint32_t n, cap;
    ~Detach() {
      List* d = P<List>(l);
      d->items = items;
      d->len = n;
      d->cap = cap;
      gc_items_moved(l);  // a young item may now sit below where the block was remembered from
    }
  } keep{l, lst->items, n, lst->cap};
  lst = P<List>(l);
  lst->items = nullptr;
  lst->len = 0;
  lst->cap = 0;
  V* items = keep.items;
  V* keys = items;
  if (key) {
    keys = w + 2 * half;
    for (uint32_t i = 0; i < n; i++) keys[i] = call1(key, items[i]);
  }
  // reversed, sorted, then reversed again: equal keys keep their order
  if (reverse) {
    std::reverse(keys, keys + n);
    if (key) std::reverse(items, items + n);
  }
  if (key) sort_keys<true>(keys, items, w, w + half, n);
  else sort_keys<false>(keys, nullptr, w, nullptr, n);
  if (reverse) {
    std::reverse(keys, keys + n);
    if (key) std::reverse(items, items + n);
  }
  lst = P<List>(l);
  if (lst->items || lst->len) throwf(e_ValueError, "list modified during sort");
}

}  // namespace pykit
