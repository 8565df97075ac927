// Firmware memory: every block the firmware holds is counted against the RAM
// figure of the emulated main board, so the firmware runs out where the real
// machine would.
#pragma once
#include <cstdint>

extern uint32_t ram_limit;  // bytes the firmware may hold at once; 0 = no limit
extern int32_t heap_used;   // bytes counted for the blocks now held (read as unsigned)

void* ram_alloc(uint64_t n);
void ram_free(void* p);
void* ram_calloc(uint64_t count, uint64_t size);
void* ram_realloc(void* p, uint64_t n);

// Room left under the figure; 1 048 576 when there is no limit.
uint32_t free_memory();
uint32_t heap_room();
void set_ram_limit(uint32_t bytes);

// Plain host blocks that are not counted (the Python heap's block).
void* uncounted_alloc(uint64_t n);
void uncounted_free(void* p);

// Bytes a block of n bytes counts against the figure.
uint32_t ram_counted_size(uint64_t n);

// Largest block the allocator takes; bigger requests are refused outright so
// that no size arithmetic can wrap.
constexpr uint64_t RAM_BLOCK_MAX = 0x7FFFFFF0u;
