// Shared by the modem driver tests: a scripted modem behind port 1 (it records
// what the driver sends and answers from a script), the real emulated modem,
// and a TCP peer on 127.0.0.1.
#pragma once
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "boards/modem/modem.h"
#include "boards/modem/modem_port.h"
#include "emulator/board_layer.h"
#include "emulator/host.h"
#include "firmware/input/keyboard.h"
#include "firmware/net/modem_driver.h"
#include "firmware/net/packet_mode.h"
#include "tests/support/modem_wiring.h"
#include "tests/support/tcp_peer.h"

namespace net_test {

using test_support::kWaitMs;
using test_support::Peer;
using test_support::UnwireModem;
using test_support::WaitUntil;
using test_support::WireModem;

inline std::string Bytes(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }
inline const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Puts bytes where the firmware reads port 1.
inline void Feed(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(modem_lock);
  modem_port.modem_receive_queue.insert(modem_port.modem_receive_queue.end(), bytes.begin(), bytes.end());
}

inline void EmptyPortOne() {
  std::lock_guard<std::mutex> lock(modem_lock);
  modem_port.modem_receive_queue.clear();
  modem_port.held_queue.clear();
  modem_port.holding = false;
  modem_port.modem_visible = 0;
  modem_port.flow = 4;
  modem_port.must_read = 0;
}

// Driver state as a fresh machine has it.
inline void ResetDriver() {
  net_is_connected = 0;
  net_last_failed = 0;
  net_conn_id = 0;
  flow_control_release();
  packet_reset();
  key_buffer_clear();
}

// ---- Scripted modem ----------------------------------------------------------------
// Every command line the driver ends with CR, every DC1 byte ("\x11") and every
// ATS42...T<n> packet (as the line, once its n bytes came) goes to `answer`;
// what it returns is queued for the firmware. A power-on (pin 8) queues
// `banner`.
struct ScriptedModem {
  std::string sent;                   // every byte the driver wrote
  std::vector<std::string> commands;  // command lines, without CR
  std::vector<std::string> packets;   // data of ATS42...T<n> packets
  std::function<std::string(const std::string&)> answer = [](const std::string&) { return std::string(); };
  std::string banner = "Zimodem\r\nREADY.\r\n";
  int power_ons = 0;
  bool carrier = false;

  std::string line;
  std::string packet_command;
  size_t raw_left = 0;

  void Take(uint8_t b) {
    sent.push_back(static_cast<char>(b));
    if (raw_left > 0) {
      packets.back().push_back(static_cast<char>(b));
      if (--raw_left == 0) Feed(answer(packet_command));
      return;
    }
    if (b == 0x11 && line.empty()) {
      Feed(answer("\x11"));
      return;
    }
    if (b != '\r') {
      line.push_back(static_cast<char>(b));
      return;
    }
    std::string command = line;
    line.clear();
    commands.push_back(command);
    size_t t = command.rfind('T');
    if (command.rfind("ATS42=", 0) == 0 && t != std::string::npos) {
      raw_left = std::strtoul(command.c_str() + t + 1, nullptr, 10);
      if (raw_left > 0) {
        packet_command = command;
        packets.emplace_back();
        return;
      }
    }
    Feed(answer(command));
  }
  size_t Count(const std::string& command) const {
    size_t n = 0;
    for (const auto& c : commands) n += c == command;
    return n;
  }
};

inline ScriptedModem* scripted = nullptr;

inline void ScriptedReceive(const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) scripted->Take(bytes[i]);
}
inline void ScriptedPowerOn() {
  ++scripted->power_ons;
  EmptyPortOne();
  Feed(scripted->banner);
}
inline bool ScriptedCarrier() { return scripted->carrier; }

inline std::string Reply(const std::string& text) { return "\r\n" + text + "\r\n"; }

class ScriptedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scripted = &modem;
    WireModem(ScriptedReceive, ScriptedPowerOn, ScriptedCarrier);
    EmptyPortOne();
    ResetDriver();
    modem_init();
    modem.sent.clear();
    modem.commands.clear();
    EmptyPortOne();
  }
  void TearDown() override {
    UnwireModem();
    EmptyPortOne();
    ResetDriver();
    scripted = nullptr;
  }
  // Answers "OK" to every command line and DC1 with an empty packet.
  static std::string AlwaysOk(const std::string& c) { return c == "\x11" ? "[ 0 0 0 ]\r\n" : Reply("OK"); }
  // Makes the driver believe a connection is up (dials the scripted modem).
  void Connect(const char* connect_line = "CONNECT 7") {
    std::string reply = connect_line;
    modem.answer = [reply](const std::string& c) { return c.rfind("ATC", 0) == 0 ? Reply(reply) : Reply("OK"); };
    ASSERT_TRUE(net_connect("h", 16384));
    modem.commands.clear();
    modem.sent.clear();
  }
  ScriptedModem modem;
};

// ---- The real emulated modem ----------------------------------------------------------
class RealModemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WireModem();
    EmuModemStart();
    EmptyPortOne();
    ResetDriver();
    modem_init();
    ASSERT_EQ(modem_restart(MODEM_RESTART_MS), 0);
  }
  void TearDown() override {
    if (net_connected()) net_hang_up();
    EmuModemPowerOn();  // hangs up whatever a test left connected
    UnwireModem();
    EmptyPortOne();
    ResetDriver();
  }
};

}  // namespace net_test
