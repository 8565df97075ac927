// The hook through which the editors get every block they hold, so the blocks
// can live in the firmware's counted memory or in the Python heap. A call is a
// reallocation of one of five numbered slots: size 0 frees the slot's block and
// returns null; any other size returns a block of that size holding the old
// contents up to the smaller size (the old block freed), or null when refused,
// the old block then untouched. The hook remembers each slot's size itself.
#pragma once
#include <cstdint>

typedef void* (*BlockAllocator)(uint8_t slot, void* old_block, uint32_t size);

// The firmware's counted memory as such a hook, over the caller's table of
// the five slots' sizes: the editor run from Files and the terminal's buffer
// editor each keep a table of their own.
void* counted_block(uint32_t sizes[5], uint8_t slot, void* old_block, uint32_t size);
