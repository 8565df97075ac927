#pragma once
#include <cstdint>

// steps + 1 counted blocks.
uint32_t busy_work(uint32_t x, int steps);
// The same work with no blocks counted.
uint32_t plain_busy_work(uint32_t x, int steps);
