// The script runner's copy of the firmware's screen shadow.
#include "front/shadow_copy.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {
// This lock guards the copy arrays and shadow_copy_state, not the firmware's own memory.
std::mutex shadow_copy_lock;
uint8_t shadow_copy_chars[1000];
uint8_t shadow_copy_colours[1000];
// The pointers are atomic, so a setter on one thread and the copier on another each see a whole
// pointer.
std::atomic<const uint8_t*> shadow_source_chars{nullptr};
std::atomic<const uint8_t*> shadow_source_colours{nullptr};
// The firmware writes its shadow without a lock; only the thread that writes it
// (the one that also writes port 2) reads it here, and other threads read the copy.
ShadowCopyState shadow_copy_state;
// A state source left null is skipped, so its copied value stays at the last copy, or at zero from
// static storage.
std::atomic<const uint8_t*> state_source_layers{nullptr};
std::atomic<const uint8_t*> state_source_rows{nullptr};
std::atomic<const uint8_t*> state_source_cursor_x{nullptr};
std::atomic<const uint8_t*> state_source_cursor_y{nullptr};
std::atomic<const uint8_t*> state_source_pen{nullptr};
}  // namespace

void EmuSetShadowStateSource(const uint8_t* layers1000, const uint8_t* row_colours25, const uint8_t* cursor_x,
                             const uint8_t* cursor_y, const uint8_t* pen) {
  state_source_layers = layers1000;
  state_source_rows = row_colours25;
  state_source_cursor_x = cursor_x;
  state_source_cursor_y = cursor_y;
  state_source_pen = pen;
}

void EmuSetShadowSource(const uint8_t* chars1000, const uint8_t* colours1000) {
  shadow_source_chars = chars1000;
  shadow_source_colours = colours1000;
}

void EmuShadowCopy() {
  // Nothing is copied until both the characters and the colours have a source. Each pointer is
  // loaded once, before the lock is taken.
  const uint8_t* chars = shadow_source_chars;
  const uint8_t* colours = shadow_source_colours;
  if (!chars || !colours) return;
  const uint8_t* layers = state_source_layers;
  const uint8_t* rows = state_source_rows;
  const uint8_t* cursor_x = state_source_cursor_x;
  const uint8_t* cursor_y = state_source_cursor_y;
  const uint8_t* pen = state_source_pen;
  std::lock_guard<std::mutex> hold(shadow_copy_lock);
  std::memcpy(shadow_copy_chars, chars, 1000);
  std::memcpy(shadow_copy_colours, colours, 1000);
  if (layers) std::memcpy(shadow_copy_state.layers, layers, 1000);
  if (rows) std::memcpy(shadow_copy_state.row_colours, rows, 25);
  if (cursor_x) shadow_copy_state.cursor_x = *cursor_x;
  if (cursor_y) shadow_copy_state.cursor_y = *cursor_y;
  if (pen) shadow_copy_state.pen = *pen;
}

void EmuShadowCopyRead(uint8_t chars[1000], uint8_t colours[1000]) {
  std::lock_guard<std::mutex> hold(shadow_copy_lock);
  std::memcpy(chars, shadow_copy_chars, 1000);
  std::memcpy(colours, shadow_copy_colours, 1000);
}

void EmuShadowCopyReadState(ShadowCopyState* out) {
  std::lock_guard<std::mutex> hold(shadow_copy_lock);
  *out = shadow_copy_state;
  std::memcpy(out->chars, shadow_copy_chars, 1000);
  std::memcpy(out->colours, shadow_copy_colours, 1000);
}
