// The host's copy of the firmware's screen shadow wired as main wires it for
// the script runner (refreshed after every port-2 write), and its rows as a
// thread other than the one drawing reads them.
#pragma once
#include <cstdint>
#include <string>

#include "emulator/host.h"
#include "firmware/video/screen_shadow.h"
#include "front/shadow_copy.h"

namespace test_support {

inline void wire_shadow_copy() {
  HostHooks hooks = EmuGetHostHooks();
  hooks.shadow_copy = EmuShadowCopy;
  EmuSetHostHooks(hooks);
  EmuSetShadowSource(shadow_char, shadow_colour);
  EmuShadowCopy();
}

inline void unwire_shadow_copy() {
  HostHooks hooks = EmuGetHostHooks();
  hooks.shadow_copy = nullptr;
  EmuSetHostHooks(hooks);
  EmuSetShadowSource(nullptr, nullptr);
}

// A 40-column row of the copy, a cell holding 0 read as a space.
inline std::string copied_row(int row) {
  uint8_t chars[1000], colours[1000];
  EmuShadowCopyRead(chars, colours);
  std::string out(40, ' ');
  for (int x = 0; x < 40; x++)
    if (uint8_t ch = chars[row * 40 + x]) out[size_t(x)] = char(ch);
  return out;
}

}  // namespace test_support
