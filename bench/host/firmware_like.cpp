// A small piece of firmware-style work, compiled like firmware (every function
// entry counts a block), and the same work compiled without the entry hook.
#include <cstdint>

#include "bench/host/firmware_like.h"

__attribute__((noinline)) uint32_t mix_step(uint32_t x) { return (x ^ (x >> 7)) * 2654435761u + 1; }

uint32_t busy_work(uint32_t x, int steps) {
  for (int i = 0; i < steps; ++i) x = mix_step(x);
  return x;
}

__attribute__((noinline, no_instrument_function)) uint32_t plain_mix_step(uint32_t x) {
  return (x ^ (x >> 7)) * 2654435761u + 1;
}

__attribute__((no_instrument_function)) uint32_t plain_busy_work(uint32_t x, int steps) {
  for (int i = 0; i < steps; ++i) x = plain_mix_step(x);
  return x;
}
