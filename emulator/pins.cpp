// The machine's 128 digital pins: stored modes and levels, the lines read from
// host state, and the two rising edges that act at once on the host.
#include <atomic>

#include "emulator/host.h"
#include "protocol/pins.h"

namespace {

int32_t pin_modes[128];
// Passed to the board-reset handler, so a plain array; every access of one pin is
// a single relaxed load or store.
uint32_t pin_levels[128];
std::atomic<BoardResetHandler> board_reset_handler{nullptr};

uint32_t Level(int pin) { return std::atomic_ref<uint32_t>(pin_levels[pin]).load(std::memory_order_relaxed); }
void SetLevel(int pin, uint32_t v) { std::atomic_ref<uint32_t>(pin_levels[pin]).store(v, std::memory_order_relaxed); }
int32_t Mode(int pin) { return std::atomic_ref<int32_t>(pin_modes[pin]).load(std::memory_order_relaxed); }

bool BadPin(int pin) { return static_cast<unsigned>(pin) > 127; }

// The select pins choose a key-matrix cell; a bit counts only at level exactly 1.
unsigned KeySelect() {
  unsigned s = 0;
  for (int i = 0; i < PIN_KEY_SELECT_COUNT; ++i)
    if (Level(PIN_KEY_SELECT0 + i) == 1) s |= 1u << i;
  return s;
}

}  // namespace

std::atomic<uint8_t> key_matrix[8][9];
std::atomic<uint8_t> joystick_lines[5];

void EmuSetBoardResetHandler(BoardResetHandler handler) { board_reset_handler.store(handler); }

void EmuPinMode(int pin, int mode) {
  if (BadPin(pin)) return;
  std::atomic_ref<int32_t>(pin_modes[pin]).store(mode, std::memory_order_relaxed);
  if (mode != OUTPUT) SetLevel(pin, 1);
}

void EmuPinWrite(int pin, uint32_t level) {
  if (BadPin(pin)) return;
  uint32_t old = Level(pin);
  if (Mode(pin) != OUTPUT || old != 0 || level != 1) {
    SetLevel(pin, level);
    return;
  }
  SetLevel(pin, 1);
  if (pin == PIN_VIDEO_RESET) {
    if (BoardResetHandler handler = board_reset_handler.load()) handler(pin, level, pin_levels, old);
  } else if (pin == PIN_MODEM_RESET) {
    if (auto power_on = EmuGetHostHooks().modem_power_on) power_on();
  }
}

int EmuPinRead(int pin) {
  if (BadPin(pin)) return 1;
  switch (pin) {
    case PIN_JOY_UP: return joystick_lines[0].load() ? 0 : 1;
    case PIN_JOY_DOWN: return joystick_lines[1].load() ? 0 : 1;
    case PIN_JOY_LEFT: return joystick_lines[2].load() ? 0 : 1;
    case PIN_JOY_RIGHT: return joystick_lines[3].load() ? 0 : 1;
    case PIN_JOY_FIRE: return joystick_lines[4].load() ? 0 : 1;
    case PIN_KEY_RETURN: {
      unsigned s = KeySelect();
      return key_matrix[s & 7][s >> 3].load() ? 0 : 1;
    }
    case PIN_KEY_RETURN8: {
      unsigned s = KeySelect();
      return key_matrix[s >> 4][8].load() ? 0 : 1;
    }
    case PIN_MODEM_CARRIER: {
      auto has_socket = EmuGetHostHooks().modem_has_socket;
      return has_socket && has_socket() ? 0 : 1;
    }
    default:
      return Mode(pin) == OUTPUT ? static_cast<int>(Level(pin)) : 1;
  }
}

int EmuPinLevel(int pin) {
  if (BadPin(pin) || Mode(pin) != OUTPUT) return 1;
  return static_cast<int>(Level(pin));
}

int EmuPinHandle(int pin) { return pin; }

namespace {
std::atomic<bool> srq_low{false};
}  // namespace

void EmuSetSrqLow(bool low) { srq_low.store(low); }
bool EmuSrqLow() { return srq_low.load(); }
