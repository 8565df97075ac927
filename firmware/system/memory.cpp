/*
 * Counts every firmware block against ram_limit. Each host block carries a 16-byte header that
 * holds the requested length, so ram_free and ram_realloc can work out the counted size again
 * without the caller passing it. heap_used moves by counted sizes, not host sizes, so the figure
 * runs out where the board's own allocator would.
 */
#include "firmware/system/memory.h"

#include <cstdlib>
#include <cstring>

uint32_t ram_limit = 0;
int32_t heap_used = 0;

namespace {

constexpr size_t HEADER = 16;

uint32_t used() { return static_cast<uint32_t>(heap_used); }

uint32_t room() {
  if (used() >= ram_limit) return 0;
  return ram_limit - used();
}

// Adds in unsigned 32-bit arithmetic, so a negative delta wraps back to the right sum: freeing a
// block counted as 24 from a total of 40 leaves 16.
void add_used(int64_t delta) {
  heap_used = static_cast<int32_t>(static_cast<uint32_t>(used() + static_cast<uint32_t>(delta)));
}

uint8_t* header_of(void* p) { return static_cast<uint8_t*>(p) - HEADER; }

uint64_t stored_length(void* p) {
  uint64_t n;
  std::memcpy(&n, header_of(p), sizeof n);
  return n;
}

}  // namespace

uint32_t ram_counted_size(uint64_t n) {
  if (n > RAM_BLOCK_MAX) n = RAM_BLOCK_MAX;
  // The length plus four, rounded up to a multiple of eight, and never below 16: n=1 gives 16,
  // n=13 gives 24 and n=20 gives 24.
  uint64_t c = (n + 11) & ~uint64_t{7};
  return c < 16 ? 16 : static_cast<uint32_t>(c);
}

void* ram_alloc(uint64_t n) {
  if (n > RAM_BLOCK_MAX) return nullptr;
  uint32_t c = ram_counted_size(n);
  // The limit is checked against the counted size, while the host is asked for n plus the header.
  if (ram_limit != 0 && room() < c) return nullptr;
  uint8_t* block = static_cast<uint8_t*>(std::malloc(n + HEADER));
  if (!block) return nullptr;
  std::memset(block, 0, HEADER);
  std::memcpy(block, &n, sizeof n);
  add_used(c);
  return block + HEADER;
}

void ram_free(void* p) {
  if (!p) return;
  add_used(-static_cast<int64_t>(ram_counted_size(stored_length(p))));
  std::free(header_of(p));
}

void* ram_calloc(uint64_t count, uint64_t size) {
  uint64_t total;
  if (__builtin_mul_overflow(count, size, &total)) return nullptr;
  void* p = ram_alloc(total);
  if (p) std::memset(p, 0, total);
  return p;
}

void* ram_realloc(void* p, uint64_t n) {
  if (!p) return ram_alloc(n);
  if (n > RAM_BLOCK_MAX) return nullptr;
  uint32_t old_size = ram_counted_size(stored_length(p));
  uint32_t new_size = ram_counted_size(n);
  // Only growth is checked, so a block that shrinks or keeps its counted size passes the limit.
  if (ram_limit != 0 && new_size > old_size) {
    if (used() >= ram_limit || ram_limit - used() < new_size - old_size) return nullptr;
  }
  uint8_t* block = static_cast<uint8_t*>(std::realloc(header_of(p), n + HEADER));
  // A failed realloc leaves the old block, its header and the count as they were.
  if (!block) return nullptr;
  std::memcpy(block, &n, sizeof n);
  add_used(static_cast<int64_t>(new_size) - static_cast<int64_t>(old_size));
  return block + HEADER;
}

uint32_t free_memory() {
  if (ram_limit == 0) return 0x100000;
  return room();
}

uint32_t heap_room() { return free_memory(); }

void set_ram_limit(uint32_t bytes) { ram_limit = bytes; }

void* uncounted_alloc(uint64_t n) { return std::malloc(n ? n : 1); }

void uncounted_free(void* p) { std::free(p); }
