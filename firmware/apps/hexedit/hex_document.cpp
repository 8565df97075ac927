/*
 * Keeps the hex document as a piece table over a base that is never written: hex_doc_replace
 * appends new bytes to the add buffer and rewrites only the short run of pieces around the change,
 * merging pieces that continue one another. hex_doc_read walks the pieces and copies bytes from
 * the add buffer, the base memory, or a 512-byte file window refilled on demand. Every block comes
 * from the allocator hook by slot number, and asking for size 0 gives a block back, so the hook
 * must be set before a document opens. Each replace saves the pieces it overwrote in one of two
 * alternating undo records, so the last two changes can be undone in turn.
 */
#include "firmware/apps/hexedit/hex_document.h"

#include <cstring>

#include "firmware/files/file_layer.h"

HexDocument hex_document;

namespace {

HexDocument& d = hex_document;

// Slot numbers passed to the allocator hook, one per block, so the hook can tell the blocks apart;
// only SLOT_CLIP outlives hex_doc_free.
constexpr uint8_t SLOT_PIECES = 0, SLOT_ADD = 1, SLOT_UNDO = 2, SLOT_CACHE = 3, SLOT_CLIP = 4;
constexpr uint32_t CACHE_SIZE = 512;

bool is_added(const HexPiece& p) { return (p.source & HEX_ADDED) != 0; }
// An added piece's offset into the add buffer is its source without bit 31; a base piece's source
// is its base offset as it stands.
uint32_t offset_of(const HexPiece& p) { return uint32_t(p.source) & 0x7fffffffu; }

// Every block request goes through here. With no hook set each request fails, and a size of 0 is
// how blocks are given back.
void* ask(uint8_t slot, void* old, uint32_t size) {
  return d.allocator ? d.allocator(slot, old, size) : nullptr;
}

// Makes the slot's block hold `need` items, taking room for `want` when it is
// short; false, the old block kept, when the hook refuses or the size is past
// what a block may be.
template <class T>
bool grow(uint8_t slot, T*& block, uint32_t& capacity, uint64_t need, uint64_t want) {
  if (capacity >= need) return true;
  // The hook takes a 32-bit size, so a block past 0x7fffffff bytes is refused.
  if (want * sizeof(T) > 0x7fffffffu) return false;
  void* b = ask(slot, block, uint32_t(want * sizeof(T)));
  if (!b) return false;
  // Block and capacity change only on success, so a refusal leaves the old block and its contents
  // in use.
  block = static_cast<T*>(b);
  capacity = uint32_t(want);
  return true;
}

bool grow_add(uint32_t k) {
  uint64_t need = uint64_t(d.add_used) + k;
  // Asks for 256 bytes beyond the need, so typing one byte at a time reallocates only about once
  // every 257 bytes.
  return grow(SLOT_ADD, d.add_buffer, d.add_capacity, need, need + 256);
}

// The piece table grows by a quarter plus 16: asking for 16 pieces gives 16 + 4 + 16 = 36.
bool grow_pieces(uint32_t u) { return grow(SLOT_PIECES, d.pieces, d.piece_capacity, u, uint64_t(u) + u / 4 + 16); }

bool grow_undo(uint32_t w) { return grow(SLOT_UNDO, d.undo_pieces, d.undo_capacity, w, uint64_t(w) + 8); }

bool hex_doc_open(uint32_t n, bool with_cache) {
  // Counts are reset but the pointers are not; open_document calls hex_doc_free first, so they are
  // null here and each grow asks for a fresh block.
  d.piece_count = d.piece_capacity = 0;
  d.add_used = d.add_capacity = 0;
  d.undo_capacity = 0;
  // 36 pieces, a 257-byte add buffer and 8 undo pieces to begin with
  if (!grow_pieces(16) || !grow_add(1)) return false;
  // 64 bytes hold 8 pieces of 8 bytes each; hex_doc_replace grows this block when a record needs
  // more.
  void* undo = ask(SLOT_UNDO, nullptr, 64);
  if (!undo) return false;
  d.undo_pieces = static_cast<HexPiece*>(undo);
  d.undo_capacity = 8;
  if (with_cache) {
    void* b = ask(SLOT_CACHE, nullptr, CACHE_SIZE);
    if (!b) return false;
    d.cache = static_cast<uint8_t*>(b);
  }
  // A non-empty base starts as one piece covering all of it, with source 0 meaning base offset 0.
  // An empty base has no pieces, which hex_doc_is_modified counts as unmodified.
  d.size = d.base_size = n;
  if (n > 0) {
    d.pieces[0] = {0, int32_t(n)};
    d.piece_count = 1;
  }
  d.read_error = false;
  d.open = true;
  return true;
}

// Fills the window so that it holds position if it can; false when the file
// could not be moved there or read that far.
bool fill_cache(uint32_t position, uint32_t wanted) {
  uint32_t start;
  // When reading backwards, the window is placed to end just past position plus up to 256 bytes,
  // rounded up to 16, so that the bytes before position come in as well. Example: window at 4096,
  // position 4000, wanted 1000: take 256, end 4256, start 4256 - 512 = 3744.
  if (d.cache_fill > 0 && position < d.cache_start) {
    uint32_t take = wanted < 256 ? wanted : 256;
    int64_t s = int64_t((uint64_t(position) + take + 15) & ~uint64_t(15)) - int64_t(CACHE_SIZE);
    start = s < 0 ? 0 : uint32_t(s);
  } else {
    // Otherwise the window starts at the 16-byte boundary at or below position.
    start = position & ~15u;
  }
  // The window is emptied before the seek, so a failed seek leaves no stale bytes counted as held.
  d.cache_fill = 0;
  d.cache_start = start;
  // file_seek moves relative to where the file now is, which file_position tracks after every seek
  // and read.
  int64_t delta = int64_t(start) - int64_t(d.file_position);
  if (delta != 0) {
    if (file_seek(d.base_handle, int32_t(delta)) != FILE_OK) {
      // After a failed seek the file is rewound, so that file_position is known again.
      file_rewind(d.base_handle);
      d.file_position = 0;
      return false;
    }
    d.file_position = start;
  }
  uint32_t limit = d.base_size - start;
  if (limit > CACHE_SIZE) limit = CACHE_SIZE;
  while (d.cache_fill < limit) {
    uint32_t chunk = limit - d.cache_fill;
    // file_read takes a byte-sized count, so the window fills in reads of at most 255 bytes.
    if (chunk > 255) chunk = 255;
    uint8_t got = 0;
    FileResult r = file_read(d.base_handle, d.cache + d.cache_fill, uint8_t(chunk), &got);
    d.cache_fill += got;
    d.file_position += got;
    // A failed or short read ends the filling, and the window keeps whatever arrived.
    if (r != FILE_OK || got < chunk) break;
  }
  // False when position lies beyond what could be read; read_file then stops with the count copied
  // so far.
  return position >= d.cache_start && position < d.cache_start + d.cache_fill;
}

// Base bytes [position, position + n) from the file; the count copied,
// short when the rest cannot be read.
uint32_t read_file(uint32_t position, uint8_t* out, uint32_t n) {
  uint32_t copied = 0;
  while (n > 0) {
    if (position < d.cache_start || position >= d.cache_start + d.cache_fill) {
      if (!fill_cache(position, n)) return copied;
    }
    uint32_t at = position - d.cache_start;
    uint32_t k = d.cache_fill - at;
    if (k > n) k = n;
    memcpy(out, d.cache + at, k);
    out += k;
    position += k;
    n -= k;
    copied += k;
  }
  return copied;
}

}  // namespace

void hex_doc_set_allocator(BlockAllocator allocator) { d.allocator = allocator; }

void hex_doc_free() {
  if (d.pieces) ask(SLOT_PIECES, d.pieces, 0);
  if (d.add_buffer) ask(SLOT_ADD, d.add_buffer, 0);
  if (d.undo_pieces) ask(SLOT_UNDO, d.undo_pieces, 0);
  if (d.cache) ask(SLOT_CACHE, d.cache, 0);
  // The hook, the clip block and its length are carried over the reset, so kept bytes can be put
  // into the next document.
  BlockAllocator keep_allocator = d.allocator;
  uint8_t* clip = d.clip;
  uint32_t clip_capacity = d.clip_capacity, clip_length = d.clip_length;
  d = HexDocument{};
  d.allocator = keep_allocator;
  d.clip = clip;
  d.clip_capacity = clip_capacity;
  d.clip_length = clip_length;
}

void hex_doc_close() {
  hex_doc_free();
  if (d.clip) ask(SLOT_CLIP, d.clip, 0);
  d.clip = nullptr;
  d.clip_capacity = d.clip_length = 0;
}

// A document of n bytes over memory, or over the file open on handle (read
// through a cache window); nothing is held when it cannot be opened.
static bool open_document(const uint8_t* memory, uint8_t handle, int32_t n, bool file) {
  // Anything held by the previous document is released first.
  hex_doc_free();
  if (!d.allocator || n < 0) return false;
  d.base_memory = memory;
  d.base_handle = handle;
  if (!hex_doc_open(uint32_t(n), file)) {
    // Releases whatever blocks hex_doc_open obtained before the one that was refused.
    hex_doc_free();
    return false;
  }
  return true;
}

bool hex_doc_open_memory(const uint8_t* data, int32_t n) { return open_document(data, 0, n, false); }

bool hex_doc_open_file(uint8_t handle, int32_t n) { return open_document(nullptr, handle, n, true); }

bool hex_doc_is_open() { return d.open; }
uint32_t hex_doc_size() { return d.size; }
uint32_t hex_doc_piece_count() { return d.piece_count; }

bool hex_doc_is_modified() {
  // Judged from the piece table alone. Undoing a change restores the single whole-base piece, but
  // bytes changed and then changed back leave several pieces and still count as modified.
  if (d.base_size == 0) return d.piece_count != 0;
  return !(d.piece_count == 1 && d.pieces[0].source == 0 &&
           uint32_t(d.pieces[0].length) == d.base_size);
}

uint32_t hex_doc_read(uint32_t position, uint8_t* buffer, uint32_t n, uint8_t* flags) {
  if (!d.open || position >= d.size) return 0;
  if (n > d.size - position) n = d.size - position;
  uint32_t i = 0, start = 0;
  // A linear walk to the piece holding position; start ends as that piece's first document offset.
  while (i < d.piece_count && start + uint32_t(d.pieces[i].length) <= position)
    start += uint32_t(d.pieces[i++].length);
  uint32_t done = 0;
  while (done < n && i < d.piece_count) {
    const HexPiece& p = d.pieces[i];
    uint32_t inside = position + done - start;
    uint32_t k = uint32_t(p.length) - inside;
    if (k > n - done) k = n - done;
    uint32_t from = offset_of(p) + inside;
    if (is_added(p)) {
      memcpy(buffer + done, d.add_buffer + from, k);
    } else if (d.cache) {
      uint32_t got = read_file(from, buffer + done, k);
      // Base bytes that did arrive keep flag 0, and the call still returns n, so the count cannot
      // show the failure; hex_doc_take_read_error reports it.
      if (got < k) {
        // what cannot be read shows as zeros, and the saver sees the error
        if (flags) memset(flags + done, 0, got);
        done += got;
        d.read_error = true;
        memset(buffer + done, 0, n - done);
        if (flags) memset(flags + done, 0, n - done);
        return n;
      }
    } else {
      memcpy(buffer + done, d.base_memory + from, k);
    }
    // Flags mark every byte taken from the add buffer, whatever its value.
    if (flags) memset(flags + done, is_added(p) ? 1 : 0, k);
    done += k;
    start += uint32_t(p.length);
    i++;
  }
  return done;
}

bool hex_doc_take_read_error() {
  bool e = d.read_error;
  d.read_error = false;
  return e;
}

int hex_doc_replace(uint32_t position, uint32_t remove, const uint8_t* bytes, uint32_t n,
                    int32_t cursor, int32_t top) {
  // Refused when the removed run would pass the end, or when the result would exceed 0x7fffffff
  // bytes, the most a piece length can hold.
  if (!d.open || position > d.size || remove > d.size - position) return -1;
  int64_t new_size = int64_t(d.size) - remove + n;
  if (new_size > 0x7fffffff) return -1;
  // A change of nothing returns at once and leaves both undo records as they were.
  if (remove == 0 && n == 0) return 0;

  // 2. the new bytes go to the end of the add buffer
  uint32_t added_at = d.add_used;
  // The bytes are appended before it is known whether the piece table can grow; step 5 takes them
  // back by resetting add_used.
  if (!grow_add(n)) return -1;
  if (n) memcpy(d.add_buffer + d.add_used, bytes, n);
  d.add_used += n;

  // 3. the run of pieces the change touches, with a neighbour on each side
  auto locate = [](uint32_t pos, uint32_t& index, uint32_t& offset) {
    // locate finds the piece holding pos and pos's offset inside it; a pos equal to the size gives
    // piece_count with offset 0.
    uint32_t i = 0, start = 0;
    while (i < d.piece_count && start + uint32_t(d.pieces[i].length) <= pos)
      start += uint32_t(d.pieces[i++].length);
    index = i;
    offset = i < d.piece_count ? pos - start : 0;
  };
  uint32_t f, a, o, m;
  locate(position, f, a);
  locate(position + remove, o, m);
  // s takes in the piece before the change so a new piece can merge with it. e stops after the
  // piece holding the end (when the end splits it) plus one more neighbour. Example: one piece
  // {0,100}, replace 1 byte at 10: f=0 a=10, o=0 m=11, s=0, e=1.
  uint32_t s = f > 0 ? f - 1 : 0;
  uint32_t e = m > 0 ? o + 1 : o;
  if (e < d.piece_count) e++;

  // 4. the replacement, merged with its neighbours
  HexPiece built[5];
  // At most five pieces: the left neighbour, the head of the first touched piece, the new run, the
  // tail of the end piece and the right neighbour.
  uint32_t count = 0;
  // Empty pieces are dropped. A piece in the same store that starts where the previous one ends
  // extends it instead, so bytes inserted one by one stay a single added piece, since each lands
  // just after the last in the add buffer.
  auto add = [&](HexPiece p) {
    if (p.length <= 0) return;
    if (count > 0) {
      HexPiece& prev = built[count - 1];
      bool same_store = is_added(prev) == is_added(p);
      if (same_store && uint64_t(offset_of(prev)) + uint32_t(prev.length) == offset_of(p)) {
        prev.length += p.length;
        return;
      }
    }
    built[count++] = p;
  };
  for (uint32_t i = s; i < f; i++) add(d.pieces[i]);
  // Continuing the example: {0,10}, {added 0,1}, {11,89} take the place of the one piece, three
  // for one.
  if (a > 0) add({d.pieces[f].source, int32_t(a)});
  if (n > 0) add({int32_t(added_at | 0x80000000u), int32_t(n)});
  if (o < d.piece_count && m > 0)
    add({int32_t(uint32_t(d.pieces[o].source) + m), d.pieces[o].length - int32_t(m)});
  for (uint32_t i = (m > 0 ? o + 1 : o); i < e; i++) add(d.pieces[i]);

  uint32_t old_count = e - s;
  uint64_t new_total = uint64_t(d.piece_count) - old_count + count;
  // 5. room in the piece table
  if (!grow_pieces(uint32_t(new_total))) {
    d.add_used = added_at;
    return -1;
  }

  // 6. undo: the old pieces of the run are saved after the other record's
  uint8_t r = 1 - d.last_undo;
  // The newest record's saved pieces move to the front of undo_pieces and the new record's go
  // after them. The older record's pieces are overwritten, so only the last two changes can be
  // undone.
  HexUndoRecord& other = d.undo[d.last_undo];
  uint32_t keep = other.valid ? other.old_count : 0;
  if (other.valid && other.saved_offset != 0)
    memmove(d.undo_pieces, d.undo_pieces + other.saved_offset, keep * sizeof(HexPiece));
  if (other.valid) other.saved_offset = 0;
  if (grow_undo(keep + old_count)) {
    memcpy(d.undo_pieces + keep, d.pieces + s, old_count * sizeof(HexPiece));
    d.undo[r] = {1, s, count, old_count, keep, cursor, top};
    d.last_undo = r;
  } else {
    // With no room for the saved pieces the change still goes ahead, but with no undo at all.
    d.undo[0].valid = d.undo[1].valid = 0;
  }

  // 7. the run is replaced
  memmove(d.pieces + s + count, d.pieces + e, (d.piece_count - e) * sizeof(HexPiece));
  // The pieces after the run have just been shifted to their new place, in the room grow_pieces
  // made; the built run now fills the gap.
  memcpy(d.pieces + s, built, count * sizeof(HexPiece));
  d.piece_count = uint32_t(new_total);
  d.size = uint32_t(new_size);
  return 0;
}

int hex_doc_undo(int32_t* cursor, int32_t* top) {
  HexUndoRecord& u = d.undo[d.last_undo];
  if (!d.open || !u.valid) return 0;
  // The piece table must be able to hold the old run again before anything moves; when it cannot
  // grow, the record stays valid for a later try.
  uint64_t total = uint64_t(d.piece_count) - u.new_count + u.old_count;
  if (!grow_pieces(uint32_t(total))) return -1;
  int64_t removed = 0, restored = 0;
  // The size changes by the restored run's length less the removed run's.
  for (uint32_t i = 0; i < u.new_count; i++) removed += d.pieces[u.start + i].length;
  for (uint32_t i = 0; i < u.old_count; i++) restored += d.undo_pieces[u.saved_offset + i].length;
  memmove(d.pieces + u.start + u.old_count, d.pieces + u.start + u.new_count,
          (d.piece_count - u.start - u.new_count) * sizeof(HexPiece));
  memcpy(d.pieces + u.start, d.undo_pieces + u.saved_offset, u.old_count * sizeof(HexPiece));
  d.piece_count = uint32_t(total);
  d.size = uint32_t(int64_t(d.size) - removed + restored);
  // The record is spent and last_undo turns to the other one, which describes the change before
  // this in terms of the piece table as it is again now.
  u.valid = 0;
  if (cursor) *cursor = u.cursor;
  if (top) *top = u.top;
  d.last_undo = 1 - d.last_undo;
  return 1;
}

int hex_doc_copy(uint32_t position, uint32_t n) {
  if (!d.open || position > d.size || n > d.size - position) return -1;
  // A clip block that is too small is replaced rather than resized: the old one is released first,
  // so on refusal no clip is kept at all.
  if (d.clip_capacity < n) {
    if (d.clip) ask(SLOT_CLIP, d.clip, 0);
    d.clip = nullptr;
    d.clip_capacity = d.clip_length = 0;
    void* b = ask(SLOT_CLIP, nullptr, n);
    if (!b) return -1;
    d.clip = static_cast<uint8_t*>(b);
    d.clip_capacity = n;
  }
  d.clip_length = hex_doc_read(position, d.clip, n, nullptr);
  return 0;
}

const uint8_t* hex_doc_clip(uint32_t* length) {
  if (length) *length = d.clip_length;
  return d.clip;
}

int hex_doc_find(const uint8_t* pattern, uint32_t length, bool ignore_case, int direction,
                 uint32_t* position, bool (*stop_check)()) {
  // Patterns of 1 to 64 bytes only; a document shorter than the pattern has no match.
  if (!d.open || length < 1 || length > 64 || d.size < length || !position) return 0;
  // Folding lowers only ASCII A to Z, on both the pattern and the document bytes.
  auto fold = [ignore_case](uint8_t c) -> uint8_t {
    return ignore_case && c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c;
  };
  uint8_t want[64];
  for (uint32_t i = 0; i < length; i++) want[i] = fold(pattern[i]);
  // A window holds the bytes for 256 start positions plus the 63 bytes a 64-byte pattern reaches
  // past the last of them.
  uint8_t window[256 + 63];
  uint32_t last = d.size - length;  // the highest start position
  uint32_t tested = 0;
  auto match_at = [&](uint32_t k) {
    for (uint32_t j = 0; j < length; j++)
      if (fold(window[k + j]) != want[j]) return false;
    return true;
  };
  // stop_check runs once per 4096 positions tested, that is, every 16 full windows.
  auto stopped = [&](uint32_t count) {
    tested += count;
    if (tested >= 4096) {
      tested = 0;
      if (stop_check && stop_check()) return true;
    }
    return false;
  };
  if (direction >= 1) {
    uint64_t start = *position;
    while (start <= last) {
      uint32_t count = uint32_t(last - start + 1 < 256 ? last - start + 1 : 256);
      // count + length - 1 bytes never pass the end, because the last start tested is at most
      // last, which is size - length.
      hex_doc_read(uint32_t(start), window, count + length - 1, nullptr);
      for (uint32_t k = 0; k < count; k++)
        if (match_at(k)) {
          *position = uint32_t(start + k);
          return 1;
        }
      start += count;
      if (start <= last && stopped(count)) return -1;
    }
    return 0;
  }
  // Backward, the search starts at *position clamped to the last start and tests each window from
  // its highest start down.
  if (*position > last) *position = last;
  int64_t high = *position;  // highest start of this window
  while (high >= 0) {
    // Windows of up to 256 starts end at high: high = 300 tests starts 300 down to 45, then 44
    // down to 0.
    int64_t low = high - 255 < 0 ? 0 : high - 255;
    uint32_t count = uint32_t(high - low + 1);
    hex_doc_read(uint32_t(low), window, count + length - 1, nullptr);
    for (int64_t k = count - 1; k >= 0; k--)
      if (match_at(uint32_t(k))) {
        *position = uint32_t(low + k);
        return 1;
      }
    high = low - 1;
    if (high >= 0 && stopped(count)) return -1;
  }
  return 0;
}
