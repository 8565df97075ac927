// Shared by the modem tests: a modem in a known state, the firmware's side of
// port 1, and a TCP peer on 127.0.0.1.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "boards/modem/modem.h"
#include "boards/modem/modem_internal.h"
#include "emulator/host.h"

namespace modem_test {

inline constexpr int kWaitMs = 5000;  // bound on every wait; never a pass mark

// Waits until `done` holds (checked under nothing: callers lock what they read).
inline bool WaitUntil(const std::function<bool()>& done, int ms = kWaitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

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

// A listening TCP peer on 127.0.0.1 with one accepted client.
class Peer {
 public:
  Peer() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(listener_, 4);
    socklen_t n = sizeof a;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~Peer() {
    CloseClient();
    if (listener_ >= 0) close(listener_);
  }
  int port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool Accept() {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) return false;
    client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return client_ >= 0;
  }
  void Send(const std::string& bytes) {
    ASSERT_EQ(send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Reads until n bytes have come, the peer closed, or the bound ran out.
  std::string Receive(size_t n, int ms = kWaitMs) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out.size() < n) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now()).count());
      if (left <= 0) break;
      pollfd p{client_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) break;
      char buf[4096];
      ssize_t got = recv(client_, buf, std::min(sizeof buf, n - out.size()), 0);
      if (got <= 0) break;
      out.append(buf, static_cast<size_t>(got));
    }
    return out;
  }
  // Whatever arrives within a short while (for checking that nothing more came).
  std::string ReceiveNow() { return Receive(1 << 20, 100); }
  void CloseClient() {
    if (client_ >= 0) close(client_);
    client_ = -1;
  }
  int client() const { return client_; }

 private:
  int listener_ = -1;
  int client_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
inline int ClosedPort() {
  Peer p;
  return p.port();  // the listener closes with p
}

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
