// A TCP peer on 127.0.0.1 for the tests of the modem and of what talks through
// it (the modem driver, the terminal, Python sockets), and the bounded wait
// those tests poll with.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace test_support {

inline constexpr int kWaitMs = 5000;  // bound on every wait; never a pass mark

// Waits until `done` holds (checked under nothing: callers lock what they read).
inline bool WaitUntil(const std::function<bool()>& done, int ms = kWaitMs) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A listening peer with one accepted client.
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
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  uint16_t port() const { return port_; }
  std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
  bool Accept() {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) <= 0) return false;
    client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    return client_ >= 0;
  }
  // Sends every byte; a short send fails the test (and gives false).
  bool Send(const std::string& bytes) {
    bool sent = send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    EXPECT_TRUE(sent) << "the peer could not send " << bytes.size() << " bytes";
    return sent;
  }
  // Reads until n bytes have come, the other side closed (then *closed is
  // set), or the bound ran out.
  std::string Receive(size_t n, int ms = kWaitMs, bool* closed = nullptr) {
    std::string out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    if (closed) *closed = false;
    while (out.size() < n) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
      if (left <= 0) break;
      pollfd p{client_, POLLIN, 0};
      if (poll(&p, 1, left) <= 0) break;
      char buf[4096];
      ssize_t got = recv(client_, buf, std::min(sizeof buf, n - out.size()), 0);
      if (got <= 0) {
        if (got == 0 && closed) *closed = true;
        break;
      }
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
  uint16_t port_ = 0;
};

// A port on 127.0.0.1 where nothing listens.
inline uint16_t ClosedPort() {
  Peer p;
  return p.port();  // the listener closes with p
}

}  // namespace test_support
