// The key ring: 64 bytes under key_ring_lock, 63 usable. The scanner, the
// serial console and the script runner put; firmware code reads.
#include "firmware/input/keyboard.h"

#include "emulator/board_layer.h"

// Key codes wait here in a ring guarded by key_ring_lock: read equal to write means empty, and one
// slot always stays free so that a full ring differs from an empty one. Producers call
// key_buffer_put, which drops the code when the ring is full. Readers take codes oldest first
// through get_key or key_buffer_read, or pull one code out of any place with take_key. A read that
// finds nothing calls EmuKeyPollBackoff.
KeyRing key_ring = {};
std::mutex key_ring_lock;
std::atomic<uint8_t> key_click_on{0};
std::atomic<uint8_t> key_click_request{0};

namespace {

// Wrapping by mask needs KEY_RING_SIZE to be a power of two; with 64, index 63 steps to 0.
constexpr uint8_t kRingMask = KEY_RING_SIZE - 1;

uint8_t ring_next(uint8_t index) { return static_cast<uint8_t>((index + 1) & kRingMask); }

}  // namespace

void key_buffer_put(uint8_t code) {
  bool put = false;
  {
    std::lock_guard<std::mutex> hold(key_ring_lock);
    uint8_t next = ring_next(key_ring.write);
    // The slot after write being read means the ring is full, so the code is dropped.
    if (next != key_ring.read) {
      key_ring.codes[key_ring.write] = code;
      key_ring.write = next;
      put = true;
    }
  }
  if (put) EmuWakeFirmware();
  if (put && key_click_on.load(std::memory_order_relaxed)) {
    key_click_request.store(1, std::memory_order_relaxed);
  }
}

uint8_t get_key() {
  EmuThrottle();
  uint8_t code = 0;
  bool empty;
  {
    std::lock_guard<std::mutex> hold(key_ring_lock);
    empty = key_ring.read == key_ring.write;
    if (!empty) {
      code = key_ring.codes[key_ring.read];
      key_ring.read = ring_next(key_ring.read);
    }
  }
  // With no key waiting, the result is 0.
  if (empty) EmuKeyPollBackoff();
  return code;
}

uint8_t key_buffer_read(uint8_t* buffer, size_t n) {
  EmuThrottle();
  uint8_t taken = 0;
  if (buffer != nullptr) {
    std::lock_guard<std::mutex> hold(key_ring_lock);
    while (taken < n && key_ring.read != key_ring.write) {
      buffer[taken++] = key_ring.codes[key_ring.read];
      key_ring.read = ring_next(key_ring.read);
    }
  }
  if (taken == 0) EmuKeyPollBackoff();
  return taken;
}

bool take_key(uint8_t code) {
  EmuThrottle();
  std::lock_guard<std::mutex> hold(key_ring_lock);
  for (uint8_t i = key_ring.read; i != key_ring.write; i = ring_next(i)) {
    if (key_ring.codes[i] != code) continue;
    // The older entries move up one place over the one taken.
    for (uint8_t j = i; j != key_ring.read;) {
      uint8_t before = static_cast<uint8_t>((j - 1) & kRingMask);
      key_ring.codes[j] = key_ring.codes[before];
      j = before;
    }
    key_ring.read = ring_next(key_ring.read);
    return true;
  }
  return false;
}

bool key_buffer_contains(uint8_t code) {
  std::lock_guard<std::mutex> hold(key_ring_lock);
  for (uint8_t i = key_ring.read; i != key_ring.write; i = ring_next(i)) {
    if (key_ring.codes[i] == code) return true;
  }
  return false;
}

bool key_buffer_has_room() {
  std::lock_guard<std::mutex> hold(key_ring_lock);
  return ring_next(key_ring.write) != key_ring.read;
}

bool key_buffer_has_keys() {
  std::lock_guard<std::mutex> hold(key_ring_lock);
  return key_ring.read != key_ring.write;
}

void key_buffer_discard() {
  std::lock_guard<std::mutex> hold(key_ring_lock);
  // Only read moves here, while key_buffer_clear resets both indexes to 0.
  key_ring.read = key_ring.write;
}

void key_buffer_clear() {
  std::lock_guard<std::mutex> hold(key_ring_lock);
  key_ring.read = 0;
  key_ring.write = 0;
}

void set_key_click(uint8_t on) {
  key_click_on.store(on ? 1 : 0, std::memory_order_relaxed);
  // Turning clicks off also drops a click already requested.
  if (!on) key_click_request.store(0, std::memory_order_relaxed);
}
