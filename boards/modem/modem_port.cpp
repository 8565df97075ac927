// Port 1's delivery: the modem's output reaches the firmware at the line's pace.
#include "boards/modem/modem_port.h"

#include <algorithm>

#include "protocol/pins.h"

std::mutex modem_lock;
ModemPort modem_port;
const PortReader modem_port_reader = {EmuModemAvailable, EmuModemRead, EmuModemQuiet};

namespace {
constexpr int32_t kModemVisibleCap = 4096;
}  // namespace

int EmuModemDeliver() {
  ModemPort& p = modem_port;
  // Held output after a reboot banner: the raw clock, because this runs under
  // modem_lock and a throttle point could sleep or wait at the pause gate.
  if (p.holding && static_cast<int32_t>(EmuMillisNoThrottle() - p.hold_due_ms) >= 0) {
    p.modem_receive_queue.insert(p.modem_receive_queue.end(), p.held_queue.begin(), p.held_queue.end());
    p.held_queue.clear();
    p.holding = false;
  }
  int64_t t = EmuLinkByteTime(1);
  int64_t size = static_cast<int64_t>(p.modem_receive_queue.size());
  // A queue emptied without resetting the count must not offer bytes it lacks.
  if (p.modem_visible > size) p.modem_visible = static_cast<int32_t>(size);
  if (t == 0) {
    p.modem_visible = static_cast<int32_t>(size);
    return p.modem_visible;
  }
  int64_t now = EmuNowNs();
  if (p.flow == 0 && EmuPinLevel(PIN_MODEM_RTS) == 0) {
    p.modem_next_due = now;
    return p.modem_visible;
  }
  int64_t pending = size - p.modem_visible;
  if (pending > 0 && now >= p.modem_next_due) {
    int64_t due = std::min<int64_t>((now - p.modem_next_due) / t + 1, pending);
    int64_t room = p.modem_visible >= kModemVisibleCap ? 0 : kModemVisibleCap - p.modem_visible;
    int64_t take = std::min(room, due);
    p.modem_visible += static_cast<int32_t>(take);
    int64_t drop = due - take;
    if (drop > 0) {
      auto first = p.modem_receive_queue.begin() + p.modem_visible;
      p.modem_receive_queue.erase(first, first + drop);
      p.modem_lost += static_cast<uint32_t>(drop);
    }
    p.modem_next_due += due * t;
  }
  if (p.modem_visible == static_cast<int64_t>(p.modem_receive_queue.size()) && p.modem_next_due < now)
    p.modem_next_due = now;
  return p.modem_visible;
}

int EmuModemRead() {
  std::lock_guard<std::mutex> lock(modem_lock);
  if (EmuModemDeliver() == 0) return -1;
  ModemPort& p = modem_port;
  int b = p.modem_receive_queue.front();
  p.modem_receive_queue.pop_front();
  --p.modem_visible;
  if (p.must_read != 0) --p.must_read;
  return b;
}

int EmuModemAvailable() {
  std::lock_guard<std::mutex> lock(modem_lock);
  return EmuModemDeliver();
}

bool EmuModemQuiet() {
  std::lock_guard<std::mutex> lock(modem_lock);
  return modem_port.queued() == 0;
}

uint32_t EmuModemTakeLostBytes() {
  std::lock_guard<std::mutex> lock(modem_lock);
  uint32_t lost = modem_port.modem_lost;
  modem_port.modem_lost = 0;
  return lost;
}
