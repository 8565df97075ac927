#include "firmware/apps/block_allocator.h"

#include <cstring>

#include "firmware/system/memory.h"

void* counted_block(uint32_t sizes[5], uint8_t slot, void* old_block, uint32_t size) {
  if (slot >= 5) return nullptr;
  if (size == 0) {
    ram_free(old_block);
    sizes[slot] = 0;
    return nullptr;
  }
  // A new block and a copy, not a reallocation: the old block stays whole
  // until the new one is had.
  void* block = ram_alloc(size);
  if (!block) return nullptr;
  if (old_block) {
    uint32_t keep = sizes[slot] < size ? sizes[slot] : size;
    std::memcpy(block, old_block, keep);
    ram_free(old_block);
  }
  sizes[slot] = size;
  return block;
}
