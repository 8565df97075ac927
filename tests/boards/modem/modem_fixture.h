// Shared by the modem tests: a modem in a known state, the firmware's side of
// port 1, and a TCP peer on 127.0.0.1.
#pragma once
#include <string>

#include <gtest/gtest.h>

#include "boards/modem/modem.h"
#include "boards/modem/modem_internal.h"
#include "emulator/host.h"
#include "tests/support/modem_wiring.h"
#include "tests/support/tcp_peer.h"

namespace modem_test {

using test_support::ClosedPort;
using test_support::kWaitMs;
using test_support::Peer;
using test_support::UnwireModem;
using test_support::WaitUntil;
using test_support::WireModem;

inline void Write(const std::string& bytes) {
  EmuModemReceive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Everything the firmware may read now.
inline std::string Drain() {
  std::string out;
  for (int b = EmuModemRead(); b >= 0; b = EmuModemRead()) out.push_back(static_cast<char>(b));
  return out;
}

// Reads port 1 until the text has come (or the bound ran out); all read.
inline std::string ReadUntil(const std::string& text, int ms = kWaitMs) {
  std::string out;
  WaitUntil([&] {
    out += Drain();
    return out.find(text) != std::string::npos;
  }, ms);
  return out;
}

inline std::string Text(const std::string& t) { return "\r\n" + t + "\r\n"; }

class ModemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EmuModemStart();
    EmuModemPowerOn();
    {
      std::lock_guard<std::mutex> lock(modem_lock);
      modem_state.s42 = -1;
      modem_state.terminal_type.clear();
      modem_state.network_lines.clear();
      modem_state.last_packet.clear();
      modem_state.last_packet_number = 0;
      modem_state.settings = ModemSettings{};
    }
    Drain();
  }
  void TearDown() override {
    EmuModemPowerOn();  // hangs up whatever a test left connected
    Drain();
  }
  // Echo off, nothing waiting.
  void Quiet() {
    Write("ATE0\r");
    Drain();
  }
};

}  // namespace modem_test
