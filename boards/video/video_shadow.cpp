// The host's copy of the firmware's screen shadow, made after every port-2
// write so that the script runner can compare it with the board. It has its
// own lock: the copy runs on the firmware thread and never needs video_lock.
#include <atomic>
#include <cstring>
#include <mutex>

#include "boards/video/video_board.h"

namespace {
std::mutex shadow_copy_lock;
uint8_t shadow_copy_chars[1000];
uint8_t shadow_copy_colours[1000];
std::atomic<const uint8_t*> shadow_source_chars{nullptr};
std::atomic<const uint8_t*> shadow_source_colours{nullptr};
}  // namespace

void EmuSetShadowSource(const uint8_t* chars1000, const uint8_t* colours1000) {
  shadow_source_chars = chars1000;
  shadow_source_colours = colours1000;
}

void EmuShadowCopy() {
  const uint8_t* chars = shadow_source_chars;
  const uint8_t* colours = shadow_source_colours;
  if (!chars || !colours) return;
  std::lock_guard<std::mutex> hold(shadow_copy_lock);
  std::memcpy(shadow_copy_chars, chars, 1000);
  std::memcpy(shadow_copy_colours, colours, 1000);
}

void EmuShadowCopyRead(uint8_t chars[1000], uint8_t colours[1000]) {
  std::lock_guard<std::mutex> hold(shadow_copy_lock);
  std::memcpy(chars, shadow_copy_chars, 1000);
  std::memcpy(colours, shadow_copy_colours, 1000);
}
