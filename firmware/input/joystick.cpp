// The joystick port: five active-low lines, debounced once a millisecond on
// the scan thread, with press counters the firmware asks about.
#include "emulator/board_layer.h"
#include "firmware/input/keyboard.h"
#include "protocol/pins.h"

namespace {

constexpr int kButtonCount = 5;
constexpr int kButtonPins[kButtonCount] = {PIN_JOY_UP, PIN_JOY_DOWN, PIN_JOY_LEFT, PIN_JOY_RIGHT, PIN_JOY_FIRE};

struct ButtonRecord {
  uint8_t sample;  // last raw sample, 1 = pressed
  uint8_t state;   // debounced
  uint8_t count;   // equal samples in a row
};

ButtonRecord buttons[kButtonCount];           // scan thread
std::atomic<uint8_t> button_bits{0};          // bit i = button i held
std::atomic<uint8_t> button_presses[kButtonCount];
uint8_t button_presses_seen[kButtonCount];    // firmware thread

}  // namespace

void buttons_scan() {
  uint8_t bits = 0;
  bool changed = false;
  for (int i = 0; i < kButtonCount; ++i) {
    ButtonRecord& b = buttons[i];
    uint8_t sample = EmuPinRead(kButtonPins[i]) == 0 ? 1 : 0;
    uint8_t before = b.count;
    if (sample != b.sample) {
      b.count = 1;
    } else if (b.count < 255) {
      ++b.count;
    }
    b.sample = sample;
    // Leading edge: a change counts at once once the line was steady for two samples.
    if (sample != b.state && before >= 2) {
      b.state = sample;
      if (sample) button_presses[i].fetch_add(1, std::memory_order_relaxed);
      changed = true;
    }
    if (b.state) bits = static_cast<uint8_t>(bits | (1u << i));
  }
  button_bits.store(bits, std::memory_order_relaxed);
  // A program polling the stick between key polls may be resting in its key wait.
  if (changed) EmuWakeFirmware();
}

bool buttons_at_rest() {
  // A line equal to its debounced state and steady for two samples changes
  // nothing until the line itself changes.
  for (const ButtonRecord& b : buttons) {
    if (b.sample != b.state || b.count < 2) return false;
  }
  return true;
}

uint8_t buttons_state(uint8_t n) {
  uint8_t bits = button_bits.load(std::memory_order_relaxed);
  if (n == 0) return bits;
  if (n > kButtonCount) return 0;
  return (bits >> (n - 1)) & 1;
}

uint8_t buttons_hit(uint8_t n) {
  if (n == 0) {
    uint8_t mask = 0;
    for (int i = 0; i < kButtonCount; ++i) {
      uint8_t now = button_presses[i].load(std::memory_order_relaxed);
      if (now != button_presses_seen[i]) mask = static_cast<uint8_t>(mask | (1u << i));
      button_presses_seen[i] = now;
    }
    return mask;
  }
  if (n > kButtonCount) return 0;
  uint8_t now = button_presses[n - 1].load(std::memory_order_relaxed);
  uint8_t hit = now != button_presses_seen[n - 1] ? 1 : 0;
  button_presses_seen[n - 1] = now;
  return hit;
}

void buttons_clear_hits() {
  for (int i = 0; i < kButtonCount; ++i) button_presses_seen[i] = button_presses[i].load(std::memory_order_relaxed);
}

void buttons_setup() {
  for (int pin : kButtonPins) EmuPinMode(pin, INPUT_PULLUP);
  for (int i = 0; i < kButtonCount; ++i) {
    buttons[i] = ButtonRecord{};
    button_presses[i].store(0, std::memory_order_relaxed);
    button_presses_seen[i] = 0;
  }
  EmuWakeScan();
  button_bits.store(0, std::memory_order_relaxed);
}
